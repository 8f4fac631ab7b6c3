// Millisecond counter and sleep on Windows: the multimedia timer and Sleep.
#include <windows.h>
#include <mmsystem.h>

#include "platform/clock.h"

namespace platform {

std::uint32_t time_get_time() { return timeGetTime(); }

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

}  // namespace platform
