// The runner's COM ports as the Windows tests meet them: the variables of
// tests/windows/run-under-wine that name them, the adapter's prompt, and a
// read of what arrives on one.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serial/Win_serial_api.h"

namespace test_support {

// The runner's variable, "" when it is not set.
inline std::string env_text(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

// The COM names the runner maps: the adapter, the same adapter under a
// name of two digits, one whose adapter never answers, one whose adapter
// stops reading and one whose adapter hangs up mid-write; and one that
// answers every frame 30 ms late and one 1300 ms late, past the 1000 ms
// time-out of a command, the late ones reading nothing while they wait.
inline std::string adapter_port() { return env_text("ZAZUZAD_TEST_PORT"); }
inline std::string adapter_port_high() { return env_text("ZAZUZAD_TEST_PORT_HIGH"); }
inline std::string silent_port() { return env_text("ZAZUZAD_TEST_SILENT_PORT"); }
inline std::string stalled_port() { return env_text("ZAZUZAD_TEST_STALLED_PORT"); }
inline std::string hangup_port() { return env_text("ZAZUZAD_TEST_HANGUP_PORT"); }
inline std::string slow_port() { return env_text("ZAZUZAD_TEST_SLOW_PORT"); }
inline std::string late_port() { return env_text("ZAZUZAD_TEST_LATE_PORT"); }

inline constexpr char kLoaderPrompt[] = "!DOVIVA>";

// What arrives until the text holds want or timeout passes, read the way
// the link reads: the waiting count, then exactly that many bytes. A read
// that fails ends it with "<read failed>".
inline std::string read_until(serial_port* port, const std::string& want,
                              std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const std::int32_t waiting = serial_rx_count(port);
        if (waiting < 0) break;
        if (waiting == 0) {
            Sleep(1);
            continue;
        }
        std::vector<char> buf(static_cast<std::size_t>(waiting));
        const std::int32_t n = serial_read(port, buf.data(), waiting);
        if (n < 0) {
            got += "<read failed>";
            break;
        }
        got.append(buf.data(), static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace test_support
