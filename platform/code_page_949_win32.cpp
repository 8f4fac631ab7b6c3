// Code page 949 on Windows: the system's own table.
#include <windows.h>

#include "platform/code_page_949.h"

namespace platform::code_page_949 {

std::int32_t pair_code_point(unsigned char lead, unsigned char trail) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[2] = {};
    // MB_ERR_INVALID_CHARS: an unmapped pair fails instead of turning into
    // the code page's default character.
    const int count = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, in, 2, out, 2);
    // Every pair of code page 949 maps into the Basic Multilingual Plane.
    if (count != 1 || (out[0] >= 0xD800 && out[0] <= 0xDFFF)) return -1;
    return static_cast<std::int32_t>(out[0]);
}

}  // namespace platform::code_page_949
