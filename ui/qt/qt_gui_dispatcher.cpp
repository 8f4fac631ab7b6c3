// Queued hand-over into the Qt event loop with a blocking wait on the caller.
#include "ui/qt/qt_gui_dispatcher.h"

#include <QMetaObject>

void QtGuiDispatcher::on_queued() {
    QMetaObject::invokeMethod(
        this, [this] { pump_pending(); }, Qt::QueuedConnection);
}
