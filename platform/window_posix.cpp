// Window table: receivers keyed by handle, looked up in the GUI thread so a
// window that is gone by the time the call runs is simply skipped.
#include "platform/window.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/gui_dispatch.h"

namespace platform {

namespace {
std::mutex g_mutex;
std::map<window_handle, std::shared_ptr<copy_data_receiver>> g_windows;
window_handle g_next = 0x1000;
}  // namespace

window_handle register_window(copy_data_receiver receiver) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const window_handle handle = g_next;
    g_next += 4;
    g_windows[handle] = std::make_shared<copy_data_receiver>(std::move(receiver));
    return handle;
}

void unregister_window(window_handle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windows.erase(handle);
}

bool send_copy_data(window_handle handle, const copy_data_struct& data) {
    bool delivered = false;
    const bool ran = run_in_gui_thread([&] {
        std::shared_ptr<copy_data_receiver> receiver;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_windows.find(handle);
            if (it != g_windows.end()) receiver = it->second;
        }
        if (receiver && *receiver) {
            (*receiver)(data);
            delivered = true;
        }
    });
    return ran && delivered;
}

void pump_window_messages() {}

}  // namespace platform
