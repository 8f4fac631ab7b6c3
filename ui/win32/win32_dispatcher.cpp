// Hidden message-only window that runs queued worker calls, posted calls and
// timers in the GUI thread.
#include "ui/win32/win32_dispatcher.h"

#include <atomic>

namespace win32ui {

namespace {

constexpr wchar_t kDispatcherClass[] = L"zazuzad.gui_dispatcher";
constexpr UINT kRunQueued = WM_APP + 1;
constexpr UINT kRunPosted = WM_APP + 2;

std::atomic<win32_dispatcher*> g_instance{nullptr};

}  // namespace

win32_dispatcher::win32_dispatcher() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kDispatcherClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    window_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    g_instance.store(this);
}

win32_dispatcher::~win32_dispatcher() {
    // Refuse first: a worker queued now is released, and no further
    // on_queued posts to a window that is about to go.
    shut_down();
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        refusing_ = true;
        posted_.clear();
    }
    for (const auto& timer : timers_) KillTimer(window_, timer.first);
    timers_.clear();
    win32_dispatcher* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    DestroyWindow(window_);
}

win32_dispatcher* win32_dispatcher::instance() { return g_instance.load(); }

void win32_dispatcher::on_queued() { PostMessageW(window_, kRunQueued, 0, 0); }

void win32_dispatcher::post(std::function<void()> f) {
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        if (refusing_) return;
        posted_.push_back(std::move(f));
    }
    PostMessageW(window_, kRunPosted, 0, 0);
}

void win32_dispatcher::run_posted() {
    // One call per message: a call that runs a modal loop lets the next
    // one run from inside it, as its own message would.
    std::function<void()> f;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        if (posted_.empty()) return;
        f = std::move(posted_.front());
        posted_.pop_front();
    }
    f();
}

UINT_PTR win32_dispatcher::start_timer(unsigned delay_ms, std::function<void()> f) {
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        if (refusing_) return 0;
    }
    const UINT_PTR id = next_timer_++;
    timers_[id] = std::move(f);
    SetTimer(window_, id, delay_ms, nullptr);
    return id;
}

void win32_dispatcher::stop_timer(UINT_PTR id) {
    if (timers_.erase(id) != 0) KillTimer(window_, id);
}

void win32_dispatcher::run_timer(UINT_PTR id) {
    KillTimer(window_, id);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    std::function<void()> f = std::move(it->second);
    timers_.erase(it);
    f();
}

LRESULT CALLBACK win32_dispatcher::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<win32_dispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
        switch (msg) {
        case kRunQueued:
            self->pump_pending();
            return 0;
        case kRunPosted:
            self->run_posted();
            return 0;
        case WM_TIMER:
            self->run_timer(wparam);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace win32ui
