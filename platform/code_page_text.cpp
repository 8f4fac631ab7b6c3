// Reading text files as UTF-8: the UTF-8 check, the walk over code page 949
// bytes and the line split. The code page's table comes from the OS.
#include "platform/code_page_text.h"

#include <cstdint>

#include "platform/code_page_949.h"

namespace platform {

namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char second_min = 0x80, second_max = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) second_min = 0xA0;
            if (lead == 0xED) second_max = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) second_min = 0x90;
            if (lead == 0xF4) second_max = 0x8F;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < second_min || second > second_max) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!is_continuation(static_cast<unsigned char>(bytes[i + k]))) return false;
        i += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

namespace {

// Code page 949: bytes below 0x80 are ASCII; 0x81 to 0xFE lead a pair whose
// trail byte is a letter or 0x81 to 0xFE; 0x80 and 0xFF are undefined.
bool is_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool is_trail_byte(unsigned char byte) {
    return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) ||
           (byte >= 0x81 && byte <= 0xFE);
}

// The rows C9 and FE are left to the user; Windows reads them as the private
// use area from U+E000 on, glibc's table leaves them out.
std::int32_t pair_code_point(unsigned char lead, unsigned char trail) {
    constexpr int row_size = 0xFE - 0xA1 + 1;
    if ((lead == 0xC9 || lead == 0xFE) && trail >= 0xA1 && trail <= 0xFE)
        return 0xE000 + (lead == 0xFE ? row_size : 0) + (trail - 0xA1);
    return code_page_949::pair_code_point(lead, trail);
}

std::string code_page_949_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const bool pair = is_lead_byte(byte) && i + 1 < bytes.size() &&
                          is_trail_byte(static_cast<unsigned char>(bytes[i + 1]));
        if (!pair) {
            append_utf8(out, replacement_character);
            ++i;
            continue;
        }
        const std::int32_t code_point = pair_code_point(byte, static_cast<unsigned char>(bytes[i + 1]));
        append_utf8(out, code_point < 0 ? replacement_character : static_cast<char32_t>(code_point));
        i += 2;
    }
    return out;
}

}  // namespace

std::string text_to_utf8(std::string_view bytes) {
    if (!is_utf8(bytes)) return code_page_949_to_utf8(bytes);
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark) bytes.remove_prefix(byte_order_mark.size());
    return std::string(bytes);
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> text_file_lines(std::string_view bytes) { return split_lines(text_to_utf8(bytes)); }

std::vector<std::string> text_file_head_lines(std::string_view head) {
    // A UTF-8 sequence is at most 4 bytes: its start lies in the last 3.
    for (std::size_t cut = 1; cut <= 3 && cut <= head.size(); ++cut) {
        const auto byte = static_cast<unsigned char>(head[head.size() - cut]);
        if (is_continuation(byte)) continue;
        if (byte >= 0xC2 && byte <= 0xF4) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > cut && is_utf8(head.substr(0, head.size() - cut)))
                return text_file_lines(head.substr(0, head.size() - cut));
        }
        break;
    }
    if (is_utf8(head)) return text_file_lines(head);
    // Code page 949: a lead byte at the very end lost its trail byte.
    std::size_t i = 0;
    bool lone_lead = false;
    while (i < head.size()) {
        const auto byte = static_cast<unsigned char>(head[i]);
        const bool pair = is_lead_byte(byte) && i + 1 < head.size() &&
                          is_trail_byte(static_cast<unsigned char>(head[i + 1]));
        lone_lead = is_lead_byte(byte) && i + 1 == head.size();
        i += pair ? 2 : 1;
    }
    return text_file_lines(lone_lead ? head.substr(0, head.size() - 1) : head);
}

}  // namespace platform
