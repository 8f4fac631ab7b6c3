// Stub, replaced by the command set.
#include "adapter/qz_jtag_api.h"
std::string dec_text(std::int32_t value) { return std::to_string(value); }
std::int32_t c_qz_jtag_api::cmd_rst() { return -1; }
std::int32_t c_qz_jtag_api::cmd_gm() { return -1; }
std::int32_t c_qz_jtag_api::cmd_model() { return -1; }
std::int32_t c_qz_jtag_api::cmd_func() { return -1; }
std::int32_t c_qz_jtag_api::cmd_bypass() { return -1; }
std::int32_t c_qz_jtag_api::cmd_detect() { return -1; }
std::int32_t c_qz_jtag_api::cmd_flash_ctrl_info() { return -1; }
std::int32_t c_qz_jtag_api::cmd_bw(const std::uint8_t*, std::int32_t, std::int32_t) { return -1; }
std::int32_t c_qz_jtag_api::cmd_erase(std::int32_t) { return -1; }
std::int32_t c_qz_jtag_api::cmd_program(std::int32_t) { return -1; }
std::int32_t c_qz_jtag_api::cmd_read(std::int32_t) { return -1; }
std::int32_t c_qz_jtag_api::cmd_br(std::uint8_t*, std::int32_t, std::int32_t) { return -1; }
