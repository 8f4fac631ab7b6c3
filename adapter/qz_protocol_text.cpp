// The pure halves of the command set and the verify job: command texts,
// reading reply tokens, mismatch lines.
#include "adapter/qz_protocol_text.h"

#include <cstdio>

#include "adapter/qz_text.h"

namespace qz {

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
            text.push_back(HEX_DIGITS[data[i] >> 4]);
            text.push_back(HEX_DIGITS[data[i] & 0xF]);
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
    // The product is taken in 64 bits because 2097152 K bytes is already 2^31, one more than an
    // int32 holds.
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
    // The log lines are filled before the first check, so a refused reply still shows its tokens.
    // The sizes are stored only once all three have passed: "64K" reads as the default 0 and
    // leaves them all at 0.
    const std::int32_t total_kb = str_to_int_def(total, 0);
    if (total_kb <= 0) return r;
    const std::int32_t page_size = str_to_int_def(page, 0);
    if (page_size <= 0) return r;
    const std::int32_t erase_size = str_to_int_def(erase, 0);
    if (erase_size <= 0) return r;
    r.ok = true;
    r.total_kb = total_kb;
    r.page_size = page_size;
    r.erase_size = erase_size;
    return r;
}

std::string verify_line_text(char tag, std::uint32_t address, std::int32_t count, const std::uint8_t* bytes) {
    if (count <= 0) return {};
    char head[16];
    // The address prints as two 16-bit halves, so 0x00012340 with tag F gives "F:0001-2340 : ".
    // Those 14 characters and the NUL fit in head.
    std::snprintf(head, sizeof head, "%c:%04X-%04X : ", tag, static_cast<unsigned>(address >> 16),
                  static_cast<unsigned>(address & 0xFFFFu));
    const dump_fields f = dump_line_fields(bytes, count);
    std::string line = head;
    // The dump fields carry no NUL, so both appends must pass the array size.
    line.append(f.hex, sizeof f.hex);
    line += '|';
    line.append(f.text, sizeof f.text);
    return line;
}

}  // namespace qz
