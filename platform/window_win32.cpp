// Window handles on Windows: real message-only windows, and a report is a
// real synchronous WM_COPYDATA.
#include <windows.h>

#include <memory>

#include "platform/window.h"

namespace platform {

namespace {

constexpr wchar_t kReceiverClass[] = L"zazuzad.copy_data_receiver";

LRESULT CALLBACK receiver_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The slot is filled only after CreateWindowExW returns, so messages sent during creation find
    // null here and go on to DefWindowProcW.
    auto* receiver = reinterpret_cast<copy_data_receiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COPYDATA: {
        // The 0 comes back from SendMessageW, so send_copy_data reports false; calling an empty
        // std::function would throw.
        if (receiver == nullptr || !*receiver) return FALSE;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        copy_data_struct data;
        data.dwData = cds->dwData;
        data.cbData = cds->cbData;
        data.lpData = cds->lpData;
        (*receiver)(data);
        return TRUE;
    }
    case WM_NCDESTROY:
        // Emptied before the delete so that no later message can find a dangling pointer.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete receiver;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void register_receiver_class() {
    // The static initializer runs once per process, since registering the same class name again
    // would fail; a failed registration surfaces as a null window in register_window.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = receiver_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kReceiverClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

window_handle register_window(copy_data_receiver receiver) {
    register_receiver_class();
    HWND hwnd = CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return 0;
    // The window now owns this heap copy, and receiver_proc frees it on WM_NCDESTROY.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(new copy_data_receiver(std::move(receiver))));
    return reinterpret_cast<window_handle>(hwnd);
}

void unregister_window(window_handle handle) {
    // Must run in the thread that created the window; the receiver is already deleted when
    // DestroyWindow returns.
    if (handle != 0) DestroyWindow(reinterpret_cast<HWND>(handle));
}

bool send_copy_data(window_handle handle, const copy_data_struct& data) {
    if (handle == 0) return false;
    COPYDATASTRUCT cds{};
    cds.dwData = static_cast<ULONG_PTR>(data.dwData);
    cds.cbData = data.cbData;
    cds.lpData = const_cast<void*>(data.lpData);
    // A window that is gone makes the send fail at once with 0.
    return SendMessageW(reinterpret_cast<HWND>(handle), WM_COPYDATA, 0,
                        reinterpret_cast<LPARAM>(&cds)) != 0;
}

void pump_window_messages() {
    MSG msg;
    // A WM_COPYDATA sent from another thread reaches receiver_proc inside PeekMessageW itself; the
    // loop body sees only posted messages.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace platform
