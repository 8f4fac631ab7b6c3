// The GUI dispatcher of the Qt program: worker calls run in the GUI thread,
// the worker blocked until they have returned, also inside modal loops.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gui_dispatch.h"

class QtGuiDispatcher : public QObject, public platform::gui_dispatcher {
public:
    // The constructing thread is the GUI thread.
    QtGuiDispatcher();
    ~QtGuiDispatcher() override;

    bool run_sync(const std::function<void()>& f) override;

    // From now on every call is refused, the queued ones too, so no worker
    // waits for a GUI thread whose loop has stopped.
    void shut_down();

private:
    struct Call {
        const std::function<void()>* f = nullptr;
        bool done = false;
        bool ran = false;
    };

    void runQueued();

    std::mutex mutex_;
    std::condition_variable doneCv_;
    std::deque<std::shared_ptr<Call>> queue_;
    bool shutDown_ = false;
    std::thread::id guiThread_;
};
