// How a port name such as COM3 reaches the Windows device namespace.
#pragma once

#include <cstddef>
#include <cstring>

namespace serial_backend {

// "COM10" and above open only as "\\.\COM10"; a name that already has the
// prefix goes unchanged. False when the result does not fit path_bytes.
inline bool win32_device_path(const char* name, char* path, std::size_t path_bytes) {
    constexpr char prefix[] = "\\\\.\\";
    constexpr std::size_t prefix_bytes = sizeof prefix - 1;
    const bool has_prefix = std::strncmp(name, prefix, prefix_bytes) == 0;
    const std::size_t name_bytes = std::strlen(name);
    const std::size_t needed = (has_prefix ? 0 : prefix_bytes) + name_bytes + 1;
    if (needed > path_bytes) return false;
    std::size_t at = 0;
    if (!has_prefix) {
        std::memcpy(path, prefix, prefix_bytes);
        at = prefix_bytes;
    }
    std::memcpy(path + at, name, name_bytes + 1);
    return true;
}

}  // namespace serial_backend
