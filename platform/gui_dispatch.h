// Runs calls in the GUI thread on behalf of worker threads, blocking the
// caller until the call has returned.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class gui_dispatcher {
public:
    virtual ~gui_dispatcher() = default;
    // Runs f in the GUI thread and returns when it has returned: true.
    // false when the call was refused (shut down); f has then not run.
    virtual bool run_sync(const std::function<void()>& f) = 0;
};

// The program installs one dispatcher at start-up; nullptr removes it.
void install_gui_dispatcher(gui_dispatcher* dispatcher);
gui_dispatcher* installed_gui_dispatcher();

// Runs f through the installed dispatcher; with none installed, f runs
// directly in the calling thread. Returns false when the call was refused.
bool run_in_gui_thread(const std::function<void()>& f);

// A dispatcher whose "GUI thread" is the thread that pumps it: tests and
// benchmarks pump it themselves; a GUI toolkit pumps it from its event loop
// by overriding on_queued.
class queue_dispatcher : public gui_dispatcher {
public:
    // The constructing thread becomes the GUI thread.
    queue_dispatcher();
    // Refuses further calls and waits until every caller has left run_sync,
    // so a worker that is still waking from its last call never touches a
    // destroyed dispatcher.
    ~queue_dispatcher() override;

    bool run_sync(const std::function<void()>& f) override;

    // Runs queued calls, and the window messages waiting for this thread,
    // until pred() holds or the timeout passes; returns pred().
    bool pump_until(const std::function<bool()>& pred,
                    std::chrono::milliseconds timeout);
    // Runs every call queued right now; returns how many ran.
    int pump_pending();

    // From now on every call is refused, and queued ones are refused too.
    void shut_down();

protected:
    // A call has been queued (runs in the caller's thread, under the queue's
    // lock): a GUI toolkit posts itself a pump_pending here.
    virtual void on_queued() {}

private:
    struct call {
        const std::function<void()>* f;
        std::atomic<bool> done{false};  // set under the lock, also read without it
        bool ran = false;
    };
    std::mutex mutex_;
    std::condition_variable queued_cv_;
    std::condition_variable done_cv_;
    std::deque<call*> queue_;
    bool shut_down_ = false;
    int callers_ = 0;  // worker threads inside run_sync
    std::thread::id gui_thread_;
};

}  // namespace platform
