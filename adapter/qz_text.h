// Number texts of the adapter protocol, as the platform's routines wrote them.
#pragma once

#include <cstdint>
#include <string>

// Exactly `digits` upper-case hex digits, zero-filled (IntToHex).
std::string int_to_hex(std::uint32_t value, int digits);

// StrToIntDef: blanks skipped; optional sign and decimal digits, or "$", "x",
// "X", "0x", "0X" and up to 8 hex digits; nothing after the digits. Anything
// else, and a decimal above 2147483647, gives def.
std::int32_t str_to_int_def(const std::string& text, std::int32_t def);

// HexToBin: pairs of hex digits into at most `count` bytes; stops at the end
// of the text or at the first pair that is not two hex digits. Bytes not
// supplied keep their value. Returns the number of bytes written.
int hex_to_bin(const char* text, std::uint8_t* buffer, int count);
