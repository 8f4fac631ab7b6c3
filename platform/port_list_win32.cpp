// Serial ports on Windows: the data of every value under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/port_list.h"

namespace platform {

namespace {

// A text value's data without its terminator(s); false for other types.
bool text_data(const std::vector<BYTE>& data, DWORD type, DWORD size_bytes, std::string* out) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::string text(reinterpret_cast<const char*>(data.data()), size_bytes);
    // The data may or may not carry its NUL; keep what comes before it.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    *out = text;
    return true;
}

}  // namespace

std::vector<std::string> serial_port_names() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return names;

    DWORD value_count = 0;
    DWORD max_name_chars = 0;
    DWORD max_data_bytes = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_count,
                         &max_name_chars, &max_data_bytes, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return names;
    }

    std::vector<char> name(max_name_chars + 1);
    std::vector<BYTE> data(max_data_bytes + 1);
    for (DWORD index = 0; index < value_count; ++index) {
        DWORD name_chars = static_cast<DWORD>(name.size());
        DWORD data_bytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, index, name.data(), &name_chars, nullptr, &type,
                                      data.data(), &data_bytes);
        // A value that grew since the query or vanished is passed over.
        if (rc != ERROR_SUCCESS) continue;
        std::string port;
        if (text_data(data, type, data_bytes, &port) && !port.empty()) names.push_back(port);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace platform
