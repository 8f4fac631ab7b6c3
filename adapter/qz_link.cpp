// Stub, replaced by the adapter link.
#include "adapter/qz_jtag_api.h"
int c_qz_jtag_api::send_command(const char*, int, std::uint32_t, int) { return -2; }
void c_qz_jtag_api::split_reply(int) {}
int c_qz_jtag_api::wake_adapter() { return 0; }
int c_qz_jtag_api::parse_prompt(std::uint8_t) { return 0; }
int c_qz_jtag_api::parse_reply(std::uint8_t) { return 0; }
void c_qz_jtag_api::dump_rx(const std::uint8_t*, int) {}
