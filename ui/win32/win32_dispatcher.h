// The GUI dispatcher of the Windows program, and calls run later on the GUI
// thread: posted calls and one-shot timers, all through one hidden window.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <deque>

#include "platform/gui_dispatch.h"

namespace win32ui {

// Worker calls wait in the platform's queue; the dispatcher posts itself a
// message for each, and its hidden window runs the queue from whatever
// message loop is running (also a modal one). A call from the GUI thread
// runs at once. After shut_down every worker call is refused, queued ones
// too; posted calls and timers are dropped when the dispatcher is destroyed.
class win32_dispatcher : public platform::queue_dispatcher {
public:
    // The constructing thread is the GUI thread; it must retrieve messages.
    win32_dispatcher();
    ~win32_dispatcher() override;

    win32_dispatcher(const win32_dispatcher&) = delete;
    win32_dispatcher& operator=(const win32_dispatcher&) = delete;

    // The dispatcher alive in this process, or nullptr.
    static win32_dispatcher* instance();

    // Any thread: f runs later in the GUI thread, from its message loop.
    void post(std::function<void()> f);

    // GUI thread: f runs once, delay_ms from now, from the message loop.
    // Returns the timer's id (never 0), for stop_timer.
    UINT_PTR start_timer(unsigned delay_ms, std::function<void()> f);
    // GUI thread: the timer does not fire; an unknown id does nothing.
    void stop_timer(UINT_PTR id);

    HWND window() const { return window_; }

protected:
    void on_queued() override;

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void run_posted();
    void run_timer(UINT_PTR id);

    HWND window_ = nullptr;
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool refusing_ = false;
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 1;
};

}  // namespace win32ui
