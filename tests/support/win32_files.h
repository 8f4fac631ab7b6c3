// Folders and files of the Windows tests, made, written and removed by the
// long form of each path, built here and not by the code under test, so
// that Korean names and paths past MAX_PATH work whatever the code does.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32_path.h"

namespace test_support {

// The long form of an absolute path.
inline std::wstring long_form(const std::wstring& absolute) { return L"\\\\?\\" + absolute; }
inline std::wstring long_form(const std::string& absolute) { return long_form(platform::utf8_to_wide(absolute)); }

// Removes a folder and everything in it by the long form of each path; a
// link in it goes, never what it names. Only a drive path ("C:\...") is
// touched. The shell's SHFileOperationW is no use here: Wine's takes a path
// past MAX_PATH for a name relative to the working folder and deletes there.
inline void remove_tree(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (folder.size() < 3 || folder[1] != L':') return;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(long_form(folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring entry = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveDirectoryW(long_form(entry).c_str());  // a link goes, not what it names
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(entry);
            } else {
                SetFileAttributesW(long_form(entry).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(long_form(entry).c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(long_form(folder).c_str());
}
inline void remove_tree(const std::string& folder) { remove_tree(platform::utf8_to_wide(folder)); }

// The folder `name` in the system's temporary folder, made afresh: what was
// there before is removed. Its path, ending with '\'.
inline std::string fresh_temp_folder(const std::string& name) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = std::wstring(temp) + platform::utf8_to_wide(name);
    remove_tree(folder);
    CreateDirectoryW(long_form(folder).c_str(), nullptr);
    return platform::wide_to_utf8(folder) + "\\";
}

// Makes the folders of `relative` ('/' between its parts) under `base`,
// which ends with '\'; the new folder's path, ending with '\'.
inline std::string make_folders(const std::string& base, const std::string& relative) {
    std::string at = base;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        at += relative.substr(start, slash == std::string::npos ? slash : slash - start);
        CreateDirectoryW(long_form(at).c_str(), nullptr);
        at += "\\";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return at;
}

// Writes the file at the absolute path, replacing one that is there.
inline void write_file_by_wide_name(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// The value as the system's own profile function reads it from the file,
// fallback when it finds none.
inline std::string profile_value(const std::string& path, const char* section, const char* key,
                                 const char* fallback) {
    std::vector<wchar_t> buffer(8192);
    const DWORD n = GetPrivateProfileStringW(platform::utf8_to_wide(section).c_str(),
                                             platform::utf8_to_wide(key).c_str(),
                                             platform::utf8_to_wide(fallback).c_str(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), platform::utf8_to_wide(path).c_str());
    return platform::wide_to_utf8(std::wstring(buffer.data(), n));
}

}  // namespace test_support
