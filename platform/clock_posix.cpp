// Millisecond counter and sleep on the standard steady clock.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::uint32_t time_get_time() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void sleep_ms(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
