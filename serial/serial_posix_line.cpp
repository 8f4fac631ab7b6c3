// Linux's arbitrary-rate termios calls, apart because <asm/termbits.h> clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "serial/serial_posix_line.h"

namespace serial_posix {

namespace {

struct speed_code {
    std::uint32_t baud_rate;
    unsigned code;
};

// Rates with a code of their own; every other rate goes by number.
constexpr speed_code speed_codes[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

unsigned code_for(std::uint32_t baud_rate) {
    for (const speed_code& entry : speed_codes) {
        if (entry.baud_rate == baud_rate) return entry.code;
    }
    return BOTHER;
}

constexpr std::size_t kernel_cc_count = std::min<std::size_t>(NCCS, sizeof(line_words{}.cc));

}  // namespace

bool line_get(int fd, line_words& words) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    words = line_words{};
    words.iflag = t.c_iflag;
    words.oflag = t.c_oflag;
    words.cflag = t.c_cflag & ~static_cast<unsigned>(CBAUD | CIBAUD);
    words.lflag = t.c_lflag;
    words.line_discipline = t.c_line;
    std::copy_n(t.c_cc, kernel_cc_count, words.cc);
    words.cc_count = kernel_cc_count;
    words.ispeed = t.c_ispeed;
    words.ospeed = t.c_ospeed;
    return true;
}

bool line_set(int fd, const line_words& words) {
    termios2 t{};
    t.c_iflag = words.iflag;
    t.c_oflag = words.oflag;
    // An input code of 0 makes the input rate follow the output rate.
    t.c_cflag = (words.cflag & ~static_cast<unsigned>(CBAUD | CIBAUD)) | code_for(words.ospeed);
    t.c_lflag = words.lflag;
    t.c_line = words.line_discipline;
    std::copy_n(words.cc, std::min(kernel_cc_count, words.cc_count), t.c_cc);
    t.c_ispeed = words.ospeed;
    t.c_ospeed = words.ospeed;
    return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace serial_posix
