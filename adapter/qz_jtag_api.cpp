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

namespace {

constexpr int UTF8_MAX_TAIL = 3;  // continuation bytes after a lead byte

bool utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// The bytes of at most max_bytes that end on a character boundary, so that a
// cut never leaves half a UTF-8 character; bytes that are no UTF-8 are cut at
// max_bytes.
std::size_t text_head_bytes(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    std::size_t cut = max_bytes;
    for (int back = 0; back < UTF8_MAX_TAIL && cut > 0 && utf8_continuation(text[cut]); ++back) --cut;
    return utf8_continuation(text[cut]) ? max_bytes : cut;
}

}  // namespace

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

void c_qz_jtag_api::send_status(std::string text) { send_text(UI_STATUS, text); }
void c_qz_jtag_api::send_log(std::string text) { send_text(UI_LOG, text); }
void c_qz_jtag_api::send_flash_model(std::string text) { send_text(UI_FLASH_MODEL, text); }
void c_qz_jtag_api::send_flash_info(std::string text) { send_text(UI_FLASH_INFO, text); }
void c_qz_jtag_api::send_progress(std::int32_t value) { send_value(UI_PROGRESS, value); }
void c_qz_jtag_api::send_progress_max(std::int32_t value) { send_value(UI_PROGRESS_MAX, value); }

void c_qz_jtag_api::send_text(std::uint32_t kind, const std::string& text) {
    std::memset(msg, 0, sizeof msg);
    // A longer text would not fit the payload with its NUL: its head is sent.
    const std::size_t chars = text_head_bytes(text, UI_TEXT_MAX);
    const std::uint32_t length = static_cast<std::uint32_t>(chars + 1);
    std::memcpy(msg + offsetof(ui_message, kind), &kind, sizeof kind);
    std::memcpy(msg + offsetof(ui_message, length), &length, sizeof length);
    std::memcpy(msg + offsetof(ui_message, payload), text.data(), chars);
    send_ui_message();
}

void c_qz_jtag_api::send_value(std::uint32_t kind, std::int32_t value) {
    std::memset(msg, 0, sizeof msg);
    const std::uint32_t length = sizeof value;
    std::memcpy(msg + offsetof(ui_message, kind), &kind, sizeof kind);
    std::memcpy(msg + offsetof(ui_message, length), &length, sizeof length);
    std::memcpy(msg + offsetof(ui_message, payload), &value, sizeof value);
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
