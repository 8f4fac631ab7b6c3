// The GUI dispatcher of the Qt program: worker calls run in the GUI thread,
// the worker blocked until they have returned, also inside modal loops.
#pragma once

#include <QObject>

#include "platform/gui_dispatch.h"

// The queue of the platform's dispatcher, pumped from the Qt event loop.
// shut_down refuses every later call and the queued ones, so no worker
// waits for a GUI thread whose loop has stopped.
class QtGuiDispatcher : public QObject, public platform::queue_dispatcher {
public:
    // The constructing thread is the GUI thread.
    QtGuiDispatcher() = default;

protected:
    void on_queued() override;
};
