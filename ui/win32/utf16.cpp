// The windows' names for the engine's one UTF-8 / UTF-16 conversion.
#include "ui/win32/utf16.h"

#include "platform/win32_path.h"

namespace win32ui {

std::wstring to_utf16(std::string_view utf8) { return platform::utf8_to_wide(utf8); }

std::string to_utf8(std::wstring_view utf16) { return platform::wide_to_utf8(utf16); }

}  // namespace win32ui
