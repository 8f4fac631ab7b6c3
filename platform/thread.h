// Worker thread base: created suspended, runs its body once, then its
// completion handler in the GUI thread, then (optionally) deletes itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class TThread {
public:
    using notify_event = std::function<void(TThread* sender)>;

    // Every caller passes true. false is taken as true: the derived object
    // is not complete yet, so nothing can run before Resume.
    explicit TThread(bool create_suspended);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the suspended thread; a second call does nothing.
    // Throws std::system_error when the OS refuses a new thread.
    void Resume();

    // Raises the stop request; never lowered, never waits.
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // Blocks until the body and the completion handler have run. Only for a
    // thread without FreeOnTerminate, and never from the GUI thread while the
    // completion handler still has to run there.
    void WaitFor();

    // Run in the GUI thread after Execute has returned, while this thread waits.
    notify_event OnTerminate;
    // Delete the object in its own thread once OnTerminate has returned.
    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate in the GUI thread (synchronously).
    virtual void DoTerminate();

private:
    void run();

    std::atomic<bool> terminated_{false};
    bool started_ = false;
    std::mutex done_mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

}  // namespace platform
