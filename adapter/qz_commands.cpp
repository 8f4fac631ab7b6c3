// The adapter command set: one exchange per command, then its reply check.
#include "adapter/qz_jtag_api.h"
#include "adapter/qz_protocol_limits.h"
#include "adapter/qz_protocol_text.h"
#include "adapter/qz_text.h"

namespace {

// Blocks until send_command gets its answer or gives up. A non-negative result may be a prompt
// code such as 2, so callers test only the sign.
int exchange(c_qz_jtag_api& api, const std::string& text, std::uint32_t timeout_ms, int prompt_only) {
    return api.send_command(text.data(), static_cast<int>(text.size()), timeout_ms, prompt_only);
}

// "RST" and "GM": the prompt alone answers them, and nothing is read.
std::int32_t prompt_command(c_qz_jtag_api& api, const char* text) {
    const int r = exchange(api, text, qz::TIMEOUT_MS, 1);
    return r < 0 ? r : 0;
}

// "MODEL" and "FUNC": the rest of the line after its first blank is the
// name; a line without a blank leaves the name as it was.
std::int32_t name_command(c_qz_jtag_api& api, const char* text, std::string& name) {
    const int r = exchange(api, text, qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    api.split_reply(1);
    if (api.token_count >= 1) name = qz::token_text(api.tokens[1]);
    return 0;
}

// Runs an "OK"-checked command: 0, LINK_FAILED for a failed check, or the
// exchange's negative result.
std::int32_t ok_command(c_qz_jtag_api& api, const std::string& text, std::uint32_t timeout_ms) {
    const int r = exchange(api, text, timeout_ms, 0);
    // On failure reply_buf may still hold an earlier command's line, so it must not be split and
    // checked.
    if (r < 0) return r;
    api.split_reply(1);
    return qz::reply_ok(api.tokens[1]) ? 0 : LINK_FAILED;
}

}  // namespace

std::int32_t c_qz_jtag_api::cmd_rst() { return prompt_command(*this, "RST"); }
std::int32_t c_qz_jtag_api::cmd_gm() { return prompt_command(*this, "GM"); }
std::int32_t c_qz_jtag_api::cmd_model() { return name_command(*this, "MODEL", device_name); }
std::int32_t c_qz_jtag_api::cmd_func() { return name_command(*this, "FUNC", func_name); }

std::int32_t c_qz_jtag_api::cmd_bypass() { return ok_command(*this, "BYPASS", qz::TIMEOUT_MS); }

std::int32_t c_qz_jtag_api::cmd_detect() {
    const int r = exchange(*this, "DETECT 0x0", qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(4);
    const qz::detect_reports d = qz::read_detect(tokens);
    for (const std::string& line : d.log_lines) send_log(line);
    send_flash_model(d.model);
    send_flash_info(d.info);
    return 0;
}

std::int32_t c_qz_jtag_api::cmd_flash_ctrl_info() {
    const int r = exchange(*this, "FLASH_CTRL_INFO", qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(3);
    const qz::flash_ctrl_info info = qz::read_flash_ctrl_info(tokens);
    // Logged ahead of the check, so the lines of a refused reply reach the window too.
    for (const std::string& line : info.log_lines) send_log(line);
    if (!info.ok) return LINK_FAILED;
    // Stored only after the check passes. flash_preparation then tests page_size against
    // block_size and the image against flash_size_kb.
    flash_size_kb = info.total_kb;
    page_size = info.page_size;
    erase_size = info.erase_size;
    return 0;
}

std::int32_t c_qz_jtag_api::cmd_bw(const std::uint8_t* data, std::int32_t buffer_offset, std::int32_t length) {
    // A longer text would not fit the exchange's frame.
    if (length < 0 || length > qz::BW_MAX_BYTES || (length > 0 && data == nullptr)) return LINK_FAILED;
    return exchange(*this, qz::bw_text(data, buffer_offset, length), qz::TIMEOUT_MS, 0);
}

std::int32_t c_qz_jtag_api::cmd_erase(std::int32_t address) {
    // Addresses from 2 GiB up arrive as negative values; the cast restores the bits, so
    // -2147483648 becomes 0x80000000.
    return ok_command(*this, qz::address_text("ERASE", static_cast<std::uint32_t>(address)),
                      qz::ERASE_TIMEOUT_MS);
}

// block_transfer calls this once per page, after the cmd_bw calls that filled the adapter's
// buffer.
std::int32_t c_qz_jtag_api::cmd_program(std::int32_t address) {
    return ok_command(*this, qz::address_text("PROGRAM", static_cast<std::uint32_t>(address)),
                      qz::PROGRAM_TIMEOUT_MS);
}

// Must precede the cmd_br calls for the same page; job_flash_verify issues it at each page's first
// block.
std::int32_t c_qz_jtag_api::cmd_read(std::int32_t address) {
    return ok_command(*this, qz::address_text("READ", static_cast<std::uint32_t>(address)),
                      qz::READ_TIMEOUT_MS);
}

std::int32_t c_qz_jtag_api::cmd_br(std::uint8_t* buffer, std::int32_t buffer_offset, std::int32_t length) {
    const int r = exchange(*this, qz::br_text(buffer_offset, length), qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(2);
    // The data is the third word, so a line with fewer than two blanks supplies 0 bytes.
    // job_flash_verify takes any count below block_size as an unread page and ends the job.
    if (token_count < 2) return 0;
    return hex_to_bin(tokens[2], buffer, length);
}
