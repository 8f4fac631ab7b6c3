// Files on Windows through the W functions: only a disk file is read (a
// pipe or a device opens without blocking and is put down again), and a
// replace is MoveFileExW over the old file.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/win32_path.h"

namespace platform {

namespace {

class handle {
public:
    explicit handle(HANDLE h) : h_(h) {}
    ~handle() {
        if (valid()) CloseHandle(h_);
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != FALSE;
    }

private:
    HANDLE h_;
};

bool no_such_path(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE;
}

// A folder or a device by its attributes. A pipe may show no attributes at
// all, so the caller still checks the open handle's type.
bool folder_or_device(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

enum class found { nothing, regular_file, something_else, unknown };

// What lies at a path, opened for no access at all.
found what_is_at(const std::wstring& path) {
    if (folder_or_device(GetFileAttributesW(path.c_str()))) return found::something_else;
    handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return no_such_path(GetLastError()) ? found::nothing : found::unknown;
    return GetFileType(h.get()) == FILE_TYPE_DISK ? found::regular_file : found::something_else;
}

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// A new file beside `target` that nobody else opened; INVALID_HANDLE_VALUE
// when none can be made.
HANDLE create_beside(const std::wstring& target, std::wstring* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        const HANDLE made =
            CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) return made;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

file_read read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes,
                    over_limit rule) {
    bytes.clear();
    const std::wstring wide = to_win32_path(path);
    if (wide.empty()) return file_read::absent;
    if (folder_or_device(GetFileAttributesW(wide.c_str()))) return file_read::not_regular;
    // Others may read meanwhile, not write.
    handle h(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) return no_such_path(GetLastError()) ? file_read::absent : file_read::cannot_read;
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return file_read::not_regular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0) return file_read::cannot_read;
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    if (length > max_bytes && rule == over_limit::refuse) return file_read::too_big;
    const std::uint64_t wanted = std::min(length, max_bytes);
    if (wanted > SIZE_MAX / 2) return file_read::too_big;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(wanted));
    std::size_t got = 0;
    while (got < out.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 20));
        DWORD n = 0;
        if (!ReadFile(h.get(), out.data() + got, chunk, &n, nullptr)) return file_read::cannot_read;
        if (n == 0) break;  // shorter now than it was a moment ago
        got += n;
    }
    out.resize(got);
    bytes = std::move(out);
    return file_read::ok;
}

bool replace_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = to_win32_path(path);
    if (target.empty()) return false;
    const found there = what_is_at(target);
    if (there != found::nothing && there != found::regular_file) return false;
    std::wstring temp;
    handle h(create_beside(target, &temp));
    if (!h.valid()) return false;
    const bool written = write_all(h.get(), bytes) && FlushFileBuffers(h.get());
    if (!h.close() || !written ||
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
