// The POSIX backend's line rules on plain termios words: the words a
// request wants, whether the driver holds them, the error bits of the counters.
#include "serial/serial_posix_rules.h"

#include <termios.h>

namespace serial_posix {

namespace {

// A rate the driver rounds by up to this much still makes a working UART link.
constexpr std::uint32_t baud_tolerance_percent = 2;

constexpr std::uint32_t controlled_cflag = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD;
constexpr std::uint32_t controlled_iflag = INPCK | IXON | IXOFF | IXANY | ISTRIP | ICRNL | INLCR |
                                           IGNCR | PARMRK | BRKINT | IGNBRK;
constexpr std::uint32_t controlled_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
constexpr std::uint32_t controlled_oflag = OPOST;

bool size_flag(std::uint8_t byte_size, std::uint32_t& flag) {
    switch (byte_size) {
        case 5: flag = CS5; return true;
        case 6: flag = CS6; return true;
        case 7: flag = CS7; return true;
        case 8: flag = CS8; return true;
        default: return false;
    }
}

bool rate_close_enough(std::uint32_t wanted, std::uint32_t got) {
    const std::uint64_t difference = wanted > got ? wanted - got : got - wanted;
    return difference * 100 <= static_cast<std::uint64_t>(wanted) * baud_tolerance_percent;
}

}  // namespace

bool line_for_request(const line_words& current, const serial_backend::line_request& request,
                      line_words& wanted) {
    wanted = current;
    std::uint32_t size = current.cflag & CSIZE;
    if (!request.keep_byte_size && !size_flag(request.byte_size, size)) return false;

    // Raw bytes both ways: no line editing, translation, echo or signals.
    wanted.iflag &= ~controlled_iflag;
    wanted.oflag &= ~controlled_oflag;
    wanted.lflag &= ~controlled_lflag;
    // Parity is generated when asked but never checked (no INPCK), so a bad
    // parity bit still delivers its byte.
    wanted.cflag &= ~controlled_cflag;
    wanted.cflag |= size | CLOCAL | CREAD;
    switch (request.parity) {
        case serial_backend::parity_mode::none: break;
        case serial_backend::parity_mode::even: wanted.cflag |= PARENB; break;
        case serial_backend::parity_mode::odd: wanted.cflag |= PARENB | PARODD; break;
    }
    // VMIN 1 keeps a non-blocking read's "nothing waiting" (EAGAIN) apart from
    // a hang-up (0 bytes).
    wanted.cc[VMIN] = 1;
    wanted.cc[VTIME] = 0;
    wanted.ispeed = request.baud_rate;
    wanted.ospeed = request.baud_rate;
    return true;
}

bool line_holds(const line_words& wanted, const line_words& got) {
    return (got.cflag & controlled_cflag) == (wanted.cflag & controlled_cflag) &&
           (got.iflag & controlled_iflag) == (wanted.iflag & controlled_iflag) &&
           (got.lflag & controlled_lflag) == (wanted.lflag & controlled_lflag) &&
           (got.oflag & controlled_oflag) == (wanted.oflag & controlled_oflag) &&
           rate_close_enough(wanted.ospeed, got.ospeed) &&
           rate_close_enough(wanted.ispeed, got.ispeed);
}

std::uint32_t error_bits(const serial_port::line_counts& before,
                         const serial_port::line_counts& now) {
    std::uint32_t bits = 0;
    if (now.brk != before.brk) bits |= serial_backend::ce_break;
    if (now.frame != before.frame) bits |= serial_backend::ce_frame;
    if (now.overrun != before.overrun) bits |= serial_backend::ce_overrun;
    if (now.buf_overrun != before.buf_overrun) bits |= serial_backend::ce_rxover;
    if (now.parity != before.parity) bits |= serial_backend::ce_rxparity;
    return bits;
}

}  // namespace serial_posix
