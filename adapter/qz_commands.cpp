// The adapter command set: one exchange per command, then its reply check.
#include "adapter/qz_protocol_text.h"

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_text.h"

std::string dec_text(std::int32_t value) { return std::to_string(value); }

namespace qz {

namespace {

constexpr char upper_digits[] = "0123456789ABCDEF";

}  // namespace

std::string address_text(const char* name, std::uint32_t address) {
    std::string text(name);
    text += " 0x";
    text += int_to_hex(address, 8);
    return text;
}

std::string bw_text(const std::uint8_t* data, std::int32_t offset, std::int32_t length) {
    std::string text = address_text("BW", static_cast<std::uint32_t>(offset));
    text += ' ';
    text += dec_text(length);
    text += ' ';
    if (length > 0) {
        text.reserve(text.size() + 2 * static_cast<std::size_t>(length));
        for (std::int32_t i = 0; i < length; ++i) {
            text.push_back(upper_digits[data[i] >> 4]);
            text.push_back(upper_digits[data[i] & 0xF]);
        }
    }
    return text;
}

std::string br_text(std::int32_t offset, std::int32_t length) {
    std::string text = address_text("BR", static_cast<std::uint32_t>(offset));
    text += ' ';
    text += dec_text(length);
    return text;
}

bool image_fits_flash(std::int64_t image_bytes, std::int32_t flash_kb) {
    return image_bytes <= IMAGE_MAX_BYTES && image_bytes <= static_cast<std::int64_t>(flash_kb) * 1024;
}

bool reply_ok(const char* token) { return token != nullptr && std::string(token) == "OK"; }

detect_reports read_detect(const char* const* tokens) {
    detect_reports r;
    const std::string type = token_text(tokens[1]);
    const std::string product = token_text(tokens[2]);
    const std::string device = token_text(tokens[3]);
    r.model = token_text(tokens[4]);
    r.log_lines[0] = "flash type       : " + type;
    r.log_lines[1] = "flash product id : " + product;
    r.log_lines[2] = "flash device  id : " + device;
    r.log_lines[3] = "flash model name : " + r.model;
    r.info = "product : " + product + " / device : " + device;
    return r;
}

flash_ctrl_info read_flash_ctrl_info(const char* const* tokens) {
    flash_ctrl_info r;
    const std::string total = token_text(tokens[1]);
    const std::string page = token_text(tokens[2]);
    const std::string erase = token_text(tokens[3]);
    r.log_lines[0] = "flash total size : " + total + " K byte";
    r.log_lines[1] = "flash page  size : " + page + " byte";
    r.log_lines[2] = "flash erase size : " + erase + " byte";
    const std::int32_t total_kb = str_to_int_def(total, 0);
    if (total_kb <= 0) return r;
    const std::int32_t page_size = str_to_int_def(page, 0);
    if (page_size <= 0) return r;
    const std::int32_t erase_size = str_to_int_def(erase, 0);
    if (erase_size <= 0) return r;
    // The block loops need whole blocks per page.
    if (page_size % FLASH_BLOCK_SIZE != 0) return r;
    r.ok = true;
    r.total_kb = total_kb;
    r.page_size = page_size;
    r.erase_size = erase_size;
    return r;
}

}  // namespace qz

namespace {

int exchange(c_qz_jtag_api& api, const std::string& text, std::uint32_t timeout_ms, int prompt_only) {
    return api.send_command(text.data(), static_cast<int>(text.size()), timeout_ms, prompt_only);
}

// Runs an "OK"-checked command: 0, -1 for a failed check, or the exchange's
// negative result.
std::int32_t ok_command(c_qz_jtag_api& api, const std::string& text, std::uint32_t timeout_ms) {
    const int r = exchange(api, text, timeout_ms, 0);
    if (r < 0) return r;
    api.split_reply(1);
    return qz::reply_ok(api.tokens[1]) ? 0 : -1;
}

}  // namespace

std::int32_t c_qz_jtag_api::cmd_rst() {
    const int r = exchange(*this, "RST", qz::TIMEOUT_MS, 1);
    return r < 0 ? r : 0;
}

std::int32_t c_qz_jtag_api::cmd_gm() {
    const int r = exchange(*this, "GM", qz::TIMEOUT_MS, 1);
    return r < 0 ? r : 0;
}

std::int32_t c_qz_jtag_api::cmd_model() {
    const int r = exchange(*this, "MODEL", qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(1);
    if (token_count >= 1) device_name = qz::token_text(tokens[1]);
    return 0;
}

std::int32_t c_qz_jtag_api::cmd_func() {
    const int r = exchange(*this, "FUNC", qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(1);
    if (token_count >= 1) func_name = qz::token_text(tokens[1]);
    return 0;
}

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
    for (const std::string& line : info.log_lines) send_log(line);
    if (!info.ok) return -1;
    flash_size_kb = info.total_kb;
    page_size = info.page_size;
    erase_size = info.erase_size;
    return 0;
}

std::int32_t c_qz_jtag_api::cmd_bw(const std::uint8_t* data, std::int32_t buffer_offset, std::int32_t length) {
    // A longer text would not fit the exchange's frame.
    if (length < 0 || length > qz::BW_MAX_BYTES || (length > 0 && data == nullptr)) return -1;
    return exchange(*this, qz::bw_text(data, buffer_offset, length), qz::TIMEOUT_MS, 0);
}

std::int32_t c_qz_jtag_api::cmd_erase(std::int32_t address) {
    return ok_command(*this, qz::address_text("ERASE", static_cast<std::uint32_t>(address)),
                      qz::ERASE_TIMEOUT_MS);
}

std::int32_t c_qz_jtag_api::cmd_program(std::int32_t address) {
    return ok_command(*this, qz::address_text("PROGRAM", static_cast<std::uint32_t>(address)),
                      qz::PROGRAM_TIMEOUT_MS);
}

std::int32_t c_qz_jtag_api::cmd_read(std::int32_t address) {
    return ok_command(*this, qz::address_text("READ", static_cast<std::uint32_t>(address)),
                      qz::READ_TIMEOUT_MS);
}

std::int32_t c_qz_jtag_api::cmd_br(std::uint8_t* buffer, std::int32_t buffer_offset, std::int32_t length) {
    const int r = exchange(*this, qz::br_text(buffer_offset, length), qz::TIMEOUT_MS, 0);
    if (r < 0) return r;
    split_reply(2);
    if (token_count < 2) return 0;
    return hex_to_bin(tokens[2], buffer, length);
}
