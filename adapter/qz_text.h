// Number texts of the adapter protocol, as the platform's routines wrote them.
#pragma once

#include <cstdint>
#include <string>

// The digits of every hexadecimal text the protocol writes.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Upper-case hex digits, zero-filled on the left to `digits`; a value that
// needs more digits gets them all (IntToHex).
std::string int_to_hex(std::uint32_t value, int digits);

// Decimal text as IntToStr writes it.
std::string dec_text(std::int32_t value);

// StrToIntDef: blanks skipped; optional sign and decimal digits, or "$", "x",
// "X", "0x", "0X" and up to 8 hex digits; nothing after the digits. Anything
// else, and a decimal above 2147483647, gives def.
std::int32_t str_to_int_def(const std::string& text, std::int32_t def);

// HexToBin: pairs of hex digits into at most `count` bytes; stops at the end
// of the text or at the first pair that is not two hex digits. Bytes not
// supplied keep their value. Returns the number of bytes written.
int hex_to_bin(const char* text, std::uint8_t* buffer, int count);

// The two fields of a 16-byte dump line, as the receive dump and the verify
// log show them: 2 upper-case hex digits and a blank per byte, and the byte
// itself when it lies in 0x20..0x7A, else '.'. Cells of bytes the line lacks
// stay blank; at most 16 bytes are taken.
constexpr int DUMP_LINE_BYTES = 16;
struct dump_fields {
    char hex[3 * DUMP_LINE_BYTES];
    char text[DUMP_LINE_BYTES];
};
dump_fields dump_line_fields(const std::uint8_t* bytes, int count);
