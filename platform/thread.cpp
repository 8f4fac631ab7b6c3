// Worker thread base over std::thread, with the life the workers rely on.
#include "platform/thread.h"

#include <thread>

#include "platform/gui_dispatch.h"

namespace platform {

TThread::TThread(bool create_suspended) {
    (void)create_suspended;
}

TThread::~TThread() = default;

void TThread::Resume() {
    if (started_) return;
    started_ = true;
    // Detached at once: a FreeOnTerminate thread deletes its own object, so
    // no std::thread member may outlive it; WaitFor uses done_ instead.
    std::thread([this] { run(); }).detach();
}

void TThread::WaitFor() {
    std::unique_lock<std::mutex> lock(done_mutex_);
    done_cv_.wait(lock, [this] { return done_; });
}

void TThread::DoTerminate() {
    if (!OnTerminate) return;
    run_in_gui_thread([this] { OnTerminate(this); });
}

void TThread::run() {
    Execute();
    DoTerminate();
    if (FreeOnTerminate) {
        delete this;
        return;
    }
    std::lock_guard<std::mutex> lock(done_mutex_);
    done_ = true;
    done_cv_.notify_all();
}

}  // namespace platform
