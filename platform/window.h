// Window handles and the synchronous copy-data report from a worker to a
// window. Linux: a table of live receivers, each called in the GUI thread
// through the GUI dispatcher. Windows: real window handles (HWND) and a real
// WM_COPYDATA sent with SendMessageW.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using window_handle = std::uintptr_t;  // 0: no window

// The data of one copy-data message; lpData is valid only during the call.
struct copy_data_struct {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

using copy_data_receiver = std::function<void(const copy_data_struct& data)>;

// GUI thread: registers a receiver and returns its new handle, 0 when none
// could be made. Linux: never reused. Windows: a message-only window of the
// calling thread, which must then retrieve its messages.
window_handle register_window(copy_data_receiver receiver);
// GUI thread: the handle is gone; later sends to it fail quietly.
void unregister_window(window_handle handle);

// Any thread: runs the receiver in the GUI thread and returns when it has
// returned (true). false when the handle names no live window or the GUI
// thread refused the call. Windows: any window may receive it; its procedure
// returns TRUE for a WM_COPYDATA it handled, and the send returns only once
// the window's thread has retrieved and handled it.
bool send_copy_data(window_handle handle, const copy_data_struct& data);

// GUI thread: handles the window messages waiting for the calling thread
// (Windows), so reports sent to its windows arrive; nothing elsewhere, where
// the sends go through the GUI dispatcher.
void pump_window_messages();

}  // namespace platform
