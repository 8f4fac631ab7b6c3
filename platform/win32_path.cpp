// The one place where file names cross into UTF-16 on Windows.
#include <windows.h>

#include <vector>

#include "platform/win32_path.h"

namespace platform {

namespace {

constexpr std::wstring_view long_prefix = L"\\\\?\\";
constexpr std::wstring_view long_unc_prefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view device_prefix = L"\\\\.\\";
// CreateDirectoryW leaves 12 of MAX_PATH's characters for an 8.3 name, so
// a folder's path is safe in the plain form only below this length.
constexpr std::size_t plain_path_limit = MAX_PATH - 12;

bool starts_with(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

// The absolute form with "." and ".." resolved and runs of separators made
// one: the "\\?\" form takes every character literally. Empty on failure.
std::wstring full_path(const std::wstring& path) {
    std::vector<wchar_t> buffer(path.size() + MAX_PATH);
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
    return {};
}

}  // namespace

std::wstring utf8_to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
    return out;
}

std::string wide_to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

std::wstring to_win32_path(std::string_view utf8_path) {
    std::wstring path = utf8_to_wide(utf8_path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.size() < plain_path_limit || starts_with(path, long_prefix) || starts_with(path, device_prefix))
        return path;
    const std::wstring full = full_path(path);
    if (full.empty()) return path;
    if (starts_with(full, L"\\\\")) return std::wstring(long_unc_prefix) + full.substr(2);
    return std::wstring(long_prefix) + full;
}

std::string from_win32_path(std::wstring_view wide_path) {
    if (starts_with(wide_path, long_unc_prefix)) {
        wide_path.remove_prefix(long_unc_prefix.size());
        return "\\\\" + wide_to_utf8(wide_path);
    }
    // Only a drive path drops the prefix; "\\?\Volume{...}" has no other form.
    if (starts_with(wide_path, long_prefix) && wide_path.size() >= long_prefix.size() + 2 &&
        wide_path[long_prefix.size() + 1] == L':')
        wide_path.remove_prefix(long_prefix.size());
    return wide_to_utf8(wide_path);
}

}  // namespace platform
