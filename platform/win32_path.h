// Paths and texts at the Windows boundary: UTF-8 inside the program,
// UTF-16 for the W functions. Every file name the program hands to Windows
// goes through to_win32_path.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes that are not UTF-8 become U+FFFD; embedded NULs are kept.
std::wstring utf8_to_wide(std::string_view utf8);
// A lone surrogate becomes U+FFFD; embedded NULs are kept.
std::string wide_to_utf8(std::wstring_view wide);

// The form of a UTF-8 path that the W file functions open: '/' becomes '\',
// and a path that would pass the system's 260-character limit becomes its
// full "\\?\" form ("\\?\UNC\server\share\..." for a UNC path), which has
// no such limit. A path already in that form, or in the device form
// "\\.\", is left as it is.
std::wstring to_win32_path(std::string_view utf8_path);

// A path from Windows (GetModuleFileNameW, a dialog) as the program keeps
// it: UTF-8, without the "\\?\" prefix that to_win32_path puts back.
std::string from_win32_path(std::wstring_view wide_path);

}  // namespace platform
