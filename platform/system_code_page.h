// The system's own 8-bit text form, in which the platform's INI functions
// read and write settings files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `bytes` read in the system code page, as UTF-8. Windows: the ANSI code
// page (GetACP; 949 on a Korean Windows). Linux, whose own texts are UTF-8:
// code_page_text's reading (UTF-8, else the Korean Windows code page).
std::string system_code_page_to_utf8(std::string_view bytes);

// `utf8` in the system code page, or nothing when a character has no place
// in it. Linux: the UTF-8 itself, which holds every character.
std::optional<std::string> utf8_to_system_code_page(std::string_view utf8);

}  // namespace platform
