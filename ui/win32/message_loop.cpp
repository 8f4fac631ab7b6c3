// Message loops with dialog-style keyboard navigation in every window.
#include "ui/win32/message_loop.h"

#include <utility>

namespace win32ui {

namespace {
std::function<void(HWND)> g_modal_hook;
}

void dispatch_message(MSG& msg) {
    // Only key messages are offered for navigation; a thread message has no window and skips this.
    if (msg.hwnd != nullptr && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        // True means the key was already translated and dispatched; going on would deliver it
        // twice.
        if (root != nullptr && IsDialogMessageW(root, &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

int run_message_loop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch_message(msg);
    return static_cast<int>(msg.wParam);
}

void set_modal_hook(std::function<void(HWND dialog)> hook) { g_modal_hook = std::move(hook); }

int run_modal(HWND dialog, HWND owner, const std::function<int()>& modal_result) {
    const bool owner_was_enabled = owner != nullptr && IsWindowEnabled(owner);
    if (owner != nullptr) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    if (g_modal_hook) g_modal_hook(dialog);

    int result = modal_result();
    bool quit = false;
    MSG msg{};
    while (result == ui_core::mrNone && IsWindow(dialog)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        dispatch_message(msg);
        result = modal_result();
    }
    if (result == ui_core::mrNone) result = ui_core::mrCancel;
    if (owner != nullptr && owner_was_enabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
    if (owner != nullptr && owner_was_enabled) SetActiveWindow(owner);
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

bool pump_messages_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            dispatch_message(msg);
            if (pred()) return true;
        }
        // Tested before the deadline, so even a zero timeout handles waiting messages and checks
        // pred once.
        if (pred()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // With 200 ms left it waits 10, with 3 left it waits 3.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Short waits: pred may turn true without a message (a thread ending).
        const DWORD wait_ms = static_cast<DWORD>(left < 10 ? left : 10);
        MsgWaitForMultipleObjectsEx(0, nullptr, wait_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace win32ui
