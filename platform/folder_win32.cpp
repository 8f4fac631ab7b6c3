// Folder listing on Windows: an entry counts only when the directory bit is
// its one attribute, which keeps out links (reparse points), hidden and
// system folders.
#include <windows.h>

#include "platform/folder.h"

namespace platform {

namespace {

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar fails on a length of 0, so empty text returns before the sizing call.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string narrow(const wchar_t* text) {
    // Length -1 means null-terminated input, and the count then includes the terminator: "abc"
    // gives n = 4, and the resize below cuts the string back to 3. A count of 1 is empty text and
    // 0 a failure; both return an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

}  // namespace

std::vector<std::string> plain_sub_folders(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(wide(folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        // Both are plain directories by their attributes, so only the name keeps them out. The
        // continue still reaches FindNextFileW in the loop condition.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) names.push_back(narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
