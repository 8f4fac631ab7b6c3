// Stub, replaced by the worker core.
#include "adapter/qz_jtag_api.h"
std::int32_t serial_log_callback(serial_port*, const char*) { return 0; }
c_qz_jtag_api::c_qz_jtag_api(bool create_suspended) : platform::TThread(create_suspended) {}
c_qz_jtag_api::~c_qz_jtag_api() = default;
void c_qz_jtag_api::set_window(platform::window_handle handle) { window = handle; }
void c_qz_jtag_api::set_debug(std::int32_t value) { debug = value; }
void c_qz_jtag_api::set_port_name(const char*) {}
void c_qz_jtag_api::set_retry_count(std::int32_t value) { retry_count = value; }
void c_qz_jtag_api::set_image(const platform::memory_stream* stream) { image = stream; }
void c_qz_jtag_api::set_job_search() { job = JOB_SEARCH; }
void c_qz_jtag_api::set_job_module_write() { job = JOB_MODULE_WRITE; }
void c_qz_jtag_api::set_job_flash_write() { job = JOB_FLASH_WRITE; }
void c_qz_jtag_api::set_job_flash_verify() { job = JOB_FLASH_VERIFY; }
void c_qz_jtag_api::send_status(std::string) {}
void c_qz_jtag_api::send_log(std::string) {}
void c_qz_jtag_api::send_flash_model(std::string) {}
void c_qz_jtag_api::send_flash_info(std::string) {}
void c_qz_jtag_api::send_progress(std::int32_t) {}
void c_qz_jtag_api::send_progress_max(std::int32_t) {}
void c_qz_jtag_api::send_ui_message() {}
void c_qz_jtag_api::send_text(std::uint32_t, const std::string&) {}
void c_qz_jtag_api::send_value(std::uint32_t, std::int32_t) {}
void c_qz_jtag_api::Execute() {}
