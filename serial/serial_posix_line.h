// The POSIX backend's line settings as plain words, read and written through
// the arbitrary-rate interface; this header needs neither termios header.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace serial_posix
