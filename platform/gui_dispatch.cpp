// The installed GUI dispatcher and the queue-pumped one used without a GUI.
#include "platform/gui_dispatch.h"

#include <atomic>

#include "platform/window.h"

namespace platform {

namespace {
std::atomic<gui_dispatcher*> g_dispatcher{nullptr};

// An awake GUI thread takes a call up within tens of microseconds; the
// caller waits that long awake, so that it does not also have to be woken
// from sleep on every report. It yields on every turn: a GUI thread woken
// onto the caller's own processor runs at once instead of after the wait.
constexpr auto awake_wait = std::chrono::microseconds(200);
}  // namespace

void install_gui_dispatcher(gui_dispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

gui_dispatcher* installed_gui_dispatcher() { return g_dispatcher.load(); }

bool run_in_gui_thread(const std::function<void()>& f) {
    gui_dispatcher* dispatcher = g_dispatcher.load();
    if (dispatcher == nullptr) {
        f();
        return true;
    }
    return dispatcher->run_sync(f);
}

queue_dispatcher::queue_dispatcher() : gui_thread_(std::this_thread::get_id()) {}

queue_dispatcher::~queue_dispatcher() {
    shut_down();
    std::unique_lock<std::mutex> lock(mutex_);
    done_cv_.wait(lock, [this] { return callers_ == 0; });
}

bool queue_dispatcher::run_sync(const std::function<void()>& f) {
    if (std::this_thread::get_id() == gui_thread_) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (shut_down_) return false;
        lock.unlock();
        f();
        return true;
    }
    call c{&f};
    std::unique_lock<std::mutex> lock(mutex_);
    if (shut_down_) return false;
    ++callers_;
    queue_.push_back(&c);
    queued_cv_.notify_all();
    // Under the lock: shut_down cannot pass between the check and the wake.
    on_queued();
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + awake_wait;
    while (!c.done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
    done_cv_.wait(lock, [&c] { return c.done.load(std::memory_order_relaxed); });
    --callers_;
    done_cv_.notify_all();
    return c.ran;
}

int queue_dispatcher::pump_pending() {
    int count = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        call* c = queue_.front();
        queue_.pop_front();
        lock.unlock();
        {
            // A call that throws still releases its caller.
            struct release {
                queue_dispatcher* self;
                call* c;
                ~release() {
                    std::lock_guard<std::mutex> guard(self->mutex_);
                    c->ran = true;
                    c->done = true;
                    self->done_cv_.notify_all();
                }
            } released{this, c};
            (*c->f)();
        }
        lock.lock();
        ++count;
    }
    return count;
}

bool queue_dispatcher::pump_until(const std::function<bool()>& pred,
                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump_pending();
        pump_window_messages();
        if (pred()) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            // Short waits: pred may change without a queued call (a thread
            // that ended without reporting).
            queued_cv_.wait_for(lock, std::chrono::milliseconds(2));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            pump_pending();
            pump_window_messages();
            return pred();
        }
    }
}

void queue_dispatcher::shut_down() {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_down_ = true;
    for (call* c : queue_) {
        c->ran = false;
        c->done = true;
    }
    queue_.clear();
    done_cv_.notify_all();
}

}  // namespace platform
