// Queued hand-over into the Qt event loop with a blocking wait on the caller.
#include "qt_gui_dispatcher.h"

#include <QMetaObject>

QtGuiDispatcher::QtGuiDispatcher() : guiThread_(std::this_thread::get_id()) {}

QtGuiDispatcher::~QtGuiDispatcher() { shut_down(); }

bool QtGuiDispatcher::run_sync(const std::function<void()>& f) {
    if (std::this_thread::get_id() == guiThread_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (shutDown_) return false;
        }
        f();
        return true;
    }
    auto call = std::make_shared<Call>();
    call->f = &f;
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutDown_) return false;
    queue_.push_back(call);
    // Posted under the lock: shut_down, and so the destructor, cannot pass
    // between the check and the post.
    QMetaObject::invokeMethod(
        this, [this] { runQueued(); }, Qt::QueuedConnection);
    doneCv_.wait(lock, [&call] { return call->done; });
    return call->ran;
}

void QtGuiDispatcher::runQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        std::shared_ptr<Call> call = queue_.front();
        queue_.pop_front();
        lock.unlock();
        {
            // A handler that throws still releases its worker.
            struct Release {
                QtGuiDispatcher* self;
                Call* call;
                ~Release() {
                    std::lock_guard<std::mutex> guard(self->mutex_);
                    call->ran = true;
                    call->done = true;
                    self->doneCv_.notify_all();
                }
            } release{this, call.get()};
            (*call->f)();
        }
        lock.lock();
    }
}

void QtGuiDispatcher::shut_down() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutDown_ = true;
    for (const std::shared_ptr<Call>& call : queue_) {
        call->ran = false;
        call->done = true;
    }
    queue_.clear();
    doneCv_.notify_all();
}
