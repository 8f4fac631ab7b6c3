// Number texts of the adapter protocol: hex and decimal writing and reading.
#include "adapter/qz_text.h"

#include <cstddef>
#include <cstring>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string int_to_hex(std::uint32_t value, int digits) {
    // At least `digits`, more only when the value needs them, as IntToHex.
    char out[8];
    int used = 0;
    do {
        out[used++] = HEX_DIGITS[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    std::string text;
    text.reserve(digits > used ? static_cast<std::size_t>(digits) : static_cast<std::size_t>(used));
    for (int i = used; i < digits; ++i) text.push_back('0');
    while (used > 0) text.push_back(out[--used]);
    return text;
}

std::string dec_text(std::int32_t value) { return std::to_string(value); }

std::int32_t str_to_int_def(const std::string& text, std::int32_t def) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i == n) return def;

    bool hex = false;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        ++i;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == n) return def;
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int d = hex_value(text[i]);
            if (d < 0) return def;
            // Leading zeros are not counted, so "0x00000000FF" is 255, while a ninth significant
            // digit is refused before the shift could drop the top bits.
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return def;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // All 32 bits are accepted, so "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(value);
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) return def;
    // The magnitude may reach 2147483648 only for a negative value.
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    std::uint32_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return def;
        const auto d = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying, so value never wraps. At 214748364 a next digit 8 is refused
        // for a positive number, where the bound is 214748363, and accepted after a minus, where
        // it is 214748364.
        if (value > (limit - d) / 10) return def;
        value = value * 10 + d;
    }
    // Negating in unsigned keeps -2147483648 free of signed overflow.
    if (negative) return static_cast<std::int32_t>(0u - value);
    return static_cast<std::int32_t>(value);
}

int hex_to_bin(const char* text, std::uint8_t* buffer, int count) {
    if (text == nullptr || buffer == nullptr) return 0;
    int written = 0;
    while (written < count) {
        const int high = hex_value(text[0]);
        if (high < 0) break;
        // Read only after the first digit has passed, so a NUL there ends the loop before the byte
        // behind it is touched. "12F" stores 0x12 and returns 1.
        const int low = hex_value(text[1]);
        if (low < 0) break;
        buffer[written++] = static_cast<std::uint8_t>((high << 4) | low);
        text += 2;
    }
    return written;
}

dump_fields dump_line_fields(const std::uint8_t* bytes, int count) {
    dump_fields f;
    std::memset(f.hex, ' ', sizeof f.hex);
    std::memset(f.text, ' ', sizeof f.text);
    if (count > DUMP_LINE_BYTES) count = DUMP_LINE_BYTES;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        f.hex[3 * i] = HEX_DIGITS[b >> 4];
        f.hex[3 * i + 1] = HEX_DIGITS[b & 0x0F];
        f.text[i] = (b >= 0x20 && b <= 0x7A) ? static_cast<char>(b) : '.';
    }
    return f;
}
