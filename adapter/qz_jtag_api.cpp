// The worker's life, settings, thread body and reports to its window.
#include "adapter/qz_jtag_api.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

std::int32_t serial_log_callback(serial_port* port, const char* text) {
    if (port == nullptr || port->owner == nullptr || text == nullptr) return 0;
    static_cast<c_qz_jtag_api*>(port->owner)->send_status(text);
    return 0;
}

c_qz_jtag_api::c_qz_jtag_api(bool create_suspended) : platform::TThread(create_suspended) {
    port = serial_create();
    // Without a record every job fails at its open or set-up, as for a
    // null record; there is nothing to own or to log through.
    if (port != nullptr) {
        port->owner = this;
        serial_set_callback(port, serial_log_callback);
    }
}

c_qz_jtag_api::~c_qz_jtag_api() {
    if (port != nullptr) serial_free(port);
}

void c_qz_jtag_api::set_window(platform::window_handle handle) { window = handle; }
void c_qz_jtag_api::set_debug(std::int32_t value) { debug = value; }

void c_qz_jtag_api::set_port_name(const char* name) {
    std::memset(port_name, 0, sizeof port_name);
    if (name == nullptr) return;
    const std::size_t length = std::strlen(name);
    // A longer name cannot be held whole; an empty one fails at the open
    // as a port that does not exist, instead of opening a cut-off name.
    if (length >= sizeof port_name) return;
    std::memcpy(port_name, name, length);
}

std::int32_t block_count_of(std::int64_t size_bytes, std::int32_t block_size) {
    return static_cast<std::int32_t>(size_bytes / block_size + (size_bytes % block_size ? 1 : 0));
}

void c_qz_jtag_api::set_retry_count(std::int32_t value) { retry_count = value; }
void c_qz_jtag_api::set_image(const platform::memory_stream* stream) { image = stream; }
void c_qz_jtag_api::set_job_search() { job = JOB_SEARCH; }
void c_qz_jtag_api::set_job_module_write() { job = JOB_MODULE_WRITE; }
void c_qz_jtag_api::set_job_flash_write() { job = JOB_FLASH_WRITE; }
void c_qz_jtag_api::set_job_flash_verify() { job = JOB_FLASH_VERIFY; }

void c_qz_jtag_api::send_status(std::string text) {
    encode_ui_text(msg, UI_STATUS, text);
    send_ui_message();
}
void c_qz_jtag_api::send_log(std::string text) {
    encode_ui_text(msg, UI_LOG, text);
    send_ui_message();
}
void c_qz_jtag_api::send_flash_model(std::string text) {
    encode_ui_text(msg, UI_FLASH_MODEL, text);
    send_ui_message();
}
void c_qz_jtag_api::send_flash_info(std::string text) {
    encode_ui_text(msg, UI_FLASH_INFO, text);
    send_ui_message();
}
void c_qz_jtag_api::send_progress(std::int32_t value) {
    encode_ui_value(msg, UI_PROGRESS, value);
    send_ui_message();
}
void c_qz_jtag_api::send_progress_max(std::int32_t value) {
    encode_ui_value(msg, UI_PROGRESS_MAX, value);
    send_ui_message();
}

void c_qz_jtag_api::send_ui_message() {
    std::uint32_t length = 0;
    std::memcpy(&length, msg + offsetof(ui_message, length), sizeof length);
    // Never hand the window more than the buffer holds.
    length = std::min<std::uint32_t>(length, UI_PAYLOAD_SIZE);
    const platform::copy_data_struct data{0, static_cast<std::uint32_t>(UI_HEADER_SIZE) + length, msg};
    // A window that is gone, or a GUI that has shut down, does not stop the job.
    (void)platform::send_copy_data(window, data);
}

void c_qz_jtag_api::Execute() {
    user_stopped = 0;
    if (Terminated()) {
        send_status("user stop");
        user_stopped = 1;
        return;
    }
    switch (job) {
    case JOB_SEARCH: job_search(); break;
    case JOB_MODULE_WRITE: job_module_write(); break;
    case JOB_FLASH_WRITE: job_flash_write(); break;
    case JOB_FLASH_VERIFY: job_flash_verify(); break;
    default: break;
    }
    if (Terminated()) user_stopped = 1;
}
