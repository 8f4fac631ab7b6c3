// The operating system's table of code page 949, one character at a time.
#pragma once

#include <cstdint>

namespace platform::code_page_949 {

// The code point of the two-byte character `lead` `trail`, or -1 when the
// code page does not map it. The caller checks the byte ranges.
std::int32_t pair_code_point(unsigned char lead, unsigned char trail);

}  // namespace platform::code_page_949
