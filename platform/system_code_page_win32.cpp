// The ANSI code page through the system's own tables.
#include <windows.h>

#include "platform/system_code_page.h"
#include "platform/win32_path.h"

namespace platform {

std::string system_code_page_to_utf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), needed);
    return wide_to_utf8(wide);
}

std::optional<std::string> utf8_to_system_code_page(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    const std::wstring wide = utf8_to_wide(utf8);
    const int size = static_cast<int>(wide.size());
    // No best fit: "€" must not quietly become "E". UTF-8 as the ANSI code
    // page takes neither the flag nor a default character.
    const bool utf8_page = GetACP() == CP_UTF8;
    const DWORD flags = utf8_page ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = utf8_page ? nullptr : &used_default;
    const int needed = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, used);
    if (needed <= 0 || used_default) return std::nullopt;
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, narrow.data(), needed, nullptr, used);
    // Only what reads back as the same text fits.
    if (used_default || system_code_page_to_utf8(narrow) != wide_to_utf8(wide)) return std::nullopt;
    return narrow;
}

}  // namespace platform
