// Window handles and the synchronous copy-data report from a worker to a
// window: a table of live receivers, each called in the GUI thread.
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

// GUI thread: registers a receiver and returns its new, never reused handle.
window_handle register_window(copy_data_receiver receiver);
// GUI thread: the handle is gone; later sends to it fail quietly.
void unregister_window(window_handle handle);

// Any thread: runs the receiver in the GUI thread and returns when it has
// returned (true). false when the handle names no live window or the GUI
// thread refused the call.
bool send_copy_data(window_handle handle, const copy_data_struct& data);

}  // namespace platform
