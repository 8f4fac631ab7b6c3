// Line settings of the POSIX backend in a form that needs neither termios header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/Win_serial_api.h"
#include "serial/serial_backend.h"

namespace serial_posix {

// The kernel's termios words; cflag never holds the speed bits, the rates
// travel as numbers so that every rate of the table can be set.
struct line_words {
    std::uint32_t iflag;
    std::uint32_t oflag;
    std::uint32_t cflag;
    std::uint32_t lflag;
    std::uint8_t line_discipline;
    std::uint8_t cc[32];
    std::size_t cc_count;
    std::uint32_t ispeed;
    std::uint32_t ospeed;
};

// Through the arbitrary-rate interface (TCGETS2/TCSETS2); false on failure.
bool line_get(int fd, line_words& words);
bool line_set(int fd, const line_words& words);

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
