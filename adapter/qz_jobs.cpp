// Stub, replaced by the jobs.
#include "adapter/qz_jtag_api.h"
void c_qz_jtag_api::job_search() {}
void c_qz_jtag_api::job_module_write() {}
void c_qz_jtag_api::job_flash_write() {}
void c_qz_jtag_api::job_flash_verify() {}
void c_qz_jtag_api::dump_mismatch(std::uint32_t, const std::uint8_t*, std::int32_t, const std::uint8_t*) {}
void c_qz_jtag_api::dump_verify_line(char, std::uint32_t, std::int32_t, const std::uint8_t*) {}
