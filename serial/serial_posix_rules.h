// The POSIX backend's line rules on plain termios words: the words a
// request wants, whether the driver holds them, the error bits of the counters.
#pragma once

#include <cstdint>

#include "serial/Win_serial_api.h"
#include "serial/serial_backend.h"
#include "serial/serial_posix_line.h"

namespace serial_posix {

// The words for a request, every other setting kept from current; false when
// the byte size has no termios form.
bool line_for_request(const line_words& current, const serial_backend::line_request& request,
                      line_words& wanted);
// Whether the driver holds what was asked: the settings the request controls.
bool line_holds(const line_words& wanted, const line_words& got);

// CE_* bits for the counters that grew since the last report.
std::uint32_t error_bits(const serial_port::line_counts& before,
                         const serial_port::line_counts& now);

}  // namespace serial_posix
