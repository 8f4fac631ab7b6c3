// Millisecond counter and sleep.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a steady clock, wrapping at 2^32; only differences count.
std::uint32_t time_get_time();
void sleep_ms(std::uint32_t ms);

}  // namespace platform
