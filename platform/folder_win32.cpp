// Folder listing on Windows: an entry counts only when the directory bit is
// its one attribute, which keeps out links (reparse points), hidden and
// system folders.
#include <windows.h>

#include "platform/folder.h"
#include "platform/win32_path.h"

namespace platform {

std::vector<std::string> plain_sub_folders(const std::string& folder) {
    std::vector<std::string> names;
    const bool ends_with_separator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    WIN32_FIND_DATAW data;
    const HANDLE find =
        FindFirstFileW(to_win32_path(folder + (ends_with_separator ? "*.*" : "\\*.*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) names.push_back(wide_to_utf8(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_win32_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace platform
