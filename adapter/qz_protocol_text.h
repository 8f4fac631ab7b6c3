// The pure halves of the command set and the verify job: command texts,
// reading reply tokens, mismatch lines; no I/O, so each is testable alone.
// The numbers they share are in qz_protocol_limits.h.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/qz_protocol_limits.h"

namespace qz {

// name + " 0x" + 8 upper-case hex digits, e.g. "ERASE 0x00001000".
std::string address_text(const char* name, std::uint32_t address);
// "BW 0x<offset> <length> <2 hex digits per byte>"; a negative length sends none.
std::string bw_text(const std::uint8_t* data, std::int32_t offset, std::int32_t length);
// "BR 0x<offset> <length>".
std::string br_text(std::int32_t offset, std::int32_t length);

// A token the reply line did not have reads as the empty text.
inline std::string token_text(const char* token) { return token ? std::string(token) : std::string(); }
// The check of "BYPASS", "ERASE", "PROGRAM", "READ": exactly "OK".
bool reply_ok(const char* token);

// The readers below take the 16 token slots of split_reply; a null slot is
// a missing token.

// What "DETECT 0x0" reports, from tokens 1 to 4 of its reply.
struct detect_reports {
    std::string log_lines[4];
    std::string model;
    std::string info;
};
detect_reports read_detect(const char* const* tokens);

// What "FLASH_CTRL_INFO" reports and takes, from tokens 1 to 3 of its reply.
// ok is false when a number is not above 0; the sizes are then 0. Whether
// the page holds whole blocks is the jobs' check (it needs their block size).
struct flash_ctrl_info {
    std::string log_lines[3];
    bool ok = false;
    std::int32_t total_kb = 0;
    std::int32_t page_size = 0;
    std::int32_t erase_size = 0;
};
flash_ctrl_info read_flash_ctrl_info(const char* const* tokens);

// Whether an image of this size lies inside a flash of flash_kb K bytes and
// below IMAGE_MAX_BYTES, so that no write runs past the flash's end.
bool image_fits_flash(std::int64_t image_bytes, std::int32_t flash_kb);

// One 79-character mismatch line: "%c:%04X-%04X : ", 16 hex cells, '|',
// 16 characters (0x20..0x7A as themselves, else '.'); missing bytes blank.
// count is cut to 16; empty for a count of 0 or less.
std::string verify_line_text(char tag, std::uint32_t address, std::int32_t count, const std::uint8_t* bytes);

}  // namespace qz
