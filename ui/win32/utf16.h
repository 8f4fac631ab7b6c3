// UTF-8 (the program's own texts) and UTF-16 (the W functions) at the
// Windows boundary.
#pragma once

#include <string>
#include <string_view>

namespace win32ui {

// Bytes that are not UTF-8 become U+FFFD; embedded NULs are kept.
std::wstring to_utf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD; embedded NULs are kept.
std::string to_utf8(std::wstring_view utf16);

}  // namespace win32ui
