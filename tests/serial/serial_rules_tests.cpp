// The serial link's pure rules: termios words for a request, read-back, error bits and texts.
#include <gtest/gtest.h>

#include <termios.h>

#include <string>
#include <vector>

#include "pty_support.h"
#include "serial/serial_backend.h"
#include "serial/serial_device_path.h"
#include "serial/serial_posix_rules.h"

namespace {

using serial_backend::line_request;
using serial_backend::parity_mode;
using serial_posix::line_words;

// Every flag the request controls starts set, so each must be cleared on purpose.
line_words noisy_words(std::uint32_t size) {
    line_words w{};
    // The words also hold flags that a request leaves alone, so the tests can see them survive:
    // IGNPAR here, and ONLCR, HUPCL and ECHOE in the words below.
    w.iflag = INPCK | IXON | IXOFF | IXANY | ISTRIP | ICRNL | INLCR | IGNCR | PARMRK | BRKINT |
              IGNBRK | IGNPAR;
    w.oflag = OPOST | ONLCR;
    w.cflag = size | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    w.lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN | ECHOE;
    w.cc_count = 19;
    w.cc[VINTR] = 3;
    // Both speeds start at a rate other than the 128000 asked for in the framing test, so a speed
    // left untouched shows up there.
    w.ispeed = w.ospeed = 9600;
    return w;
}

TEST(serial_line_words, each_request_gives_its_framing_on_a_raw_line) {
    struct row {
        const char* label;
        bool keep_byte_size;
        std::uint8_t byte_size;
        parity_mode parity;
        std::uint32_t framing;  // CSIZE, PARENB, PARODD
    };
    // The current line is CS6, a size that no row asks for by number, so a size left in place is
    // noticed. The last row passes byte size 0, which is refused when it counts, and so shows that
    // keep_byte_size makes the number irrelevant.
    const row rows[] = {
        {"8 none", false, 8, parity_mode::none, CS8},
        {"even sets parity", false, 8, parity_mode::even, CS8 | PARENB},
        {"odd sets parity and odd", false, 8, parity_mode::odd, CS8 | PARENB | PARODD},
        {"7 bits", false, 7, parity_mode::none, CS7},
        {"5 bits", false, 5, parity_mode::even, CS5 | PARENB},
        {"keep the current size", true, 0, parity_mode::none, CS6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const line_words current = noisy_words(CS6);
        line_words wanted{};
        ASSERT_TRUE(serial_posix::line_for_request(
            current, line_request{128000, r.keep_byte_size, r.byte_size, r.parity}, wanted));
        // Masking with the whole CSIZE field compares the size as one value. Where CS5 is zero, as
        // on Linux, the 5-bit row expects PARENB alone.
        EXPECT_EQ(wanted.cflag & (CSIZE | PARENB | PARODD), r.framing);
        EXPECT_EQ(wanted.cflag & (CSTOPB | CRTSCTS), 0u);
        // noisy_words leaves CLOCAL and CREAD out, so the request has to add them: without CREAD
        // the receiver is off, and without CLOCAL the modem lines matter.
        EXPECT_EQ(wanted.cflag & (CLOCAL | CREAD), static_cast<std::uint32_t>(CLOCAL | CREAD));
        EXPECT_EQ(wanted.cflag & HUPCL, static_cast<std::uint32_t>(HUPCL)) << "kept as it was";
        // An exact comparison, not a mask: of the twelve input flags set at the start only IGNPAR
        // may remain, and a newly added one fails too.
        EXPECT_EQ(wanted.iflag, static_cast<std::uint32_t>(IGNPAR)) << "no INPCK, no XON/XOFF";
        EXPECT_EQ(wanted.oflag, static_cast<std::uint32_t>(ONLCR));
        EXPECT_EQ(wanted.lflag, static_cast<std::uint32_t>(ECHOE));
        EXPECT_EQ(wanted.cc[VINTR], 3);
        // With ICANON off, VMIN 1 and VTIME 0 make a blocking read wait for at least one byte,
        // with no timer.
        EXPECT_EQ(wanted.cc[VMIN], 1);
        EXPECT_EQ(wanted.cc[VTIME], 0);
        EXPECT_EQ(wanted.ospeed, 128000u);
        EXPECT_EQ(wanted.ispeed, 128000u);
    }
}

TEST(serial_line_words, byte_sizes_without_a_termios_form_are_refused) {
    // The termios sizes run from CS5 to CS8, so these values lie on both sides of that range, with
    // 255 as the largest a uint8_t holds.
    for (const std::uint8_t size : {0, 4, 9, 255}) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(static_cast<int>(size));
        line_words wanted{};
        EXPECT_FALSE(serial_posix::line_for_request(
            noisy_words(CS8), line_request{9600, false, size, parity_mode::none}, wanted));
    }
}

TEST(serial_line_words, read_back_catches_what_the_driver_dropped) {
    line_words wanted{};
    ASSERT_TRUE(serial_posix::line_for_request(
        noisy_words(CS8), line_request{256000, false, 8, parity_mode::even}, wanted));
    struct row {
        const char* label;
        std::uint32_t cflag_cleared;
        std::uint32_t cflag_set;
        std::uint32_t ospeed;
        bool holds;
    };
    // The tolerance is measured against the wanted rate: 2% of 256000 is 5120, so 251000, which is
    // 5000 off, holds, while 250000, which is 6000 off, does not.
    const row rows[] = {
        {"as asked", 0, 0, 256000, true},
        {"a rate rounded within 2%", 0, 0, 251000, true},
        {"a rate rounded beyond 2%", 0, 0, 250000, false},
        {"parity dropped", PARENB, 0, 256000, false},
        {"byte size forced", CSIZE, CS7, 256000, false},
        {"flow control left on", 0, CRTSCTS, 256000, false},
        {"an uncontrolled flag changed", 0, HUPCL, 256000, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        line_words got = wanted;
        // Clearing comes before setting, so the forced size replaces the old one: CS8 | CS7
        // without the clearing would still read as CS8 on Linux.
        got.cflag = (got.cflag & ~r.cflag_cleared) | r.cflag_set;
        got.ospeed = got.ispeed = r.ospeed;
        EXPECT_EQ(serial_posix::line_holds(wanted, got), r.holds);
    }
    // The rows vary only cflag and the speeds; this case shows that a local flag turned back on
    // also fails the read-back.
    line_words echoing = wanted;
    echoing.lflag |= ECHO;
    EXPECT_FALSE(serial_posix::line_holds(wanted, echoing));
}

TEST(serial_error_bits, each_grown_counter_sets_its_bit) {
    struct row {
        const char* label;
        serial_port::line_counts now;
        std::uint32_t bits;
    };
    const serial_port::line_counts before{1, 2, 3, 4, 5};
    // Each row changes one counter. The wrapped row takes the break count from 1 down to 0 and
    // still expects its bit, so the test is for a difference, not for a larger value; a jump from
    // 5 to 9 still gives one bit.
    const row rows[] = {
        {"nothing new", {1, 2, 3, 4, 5}, 0},
        {"break", {2, 2, 3, 4, 5}, serial_backend::ce_break},
        {"frame", {1, 3, 3, 4, 5}, serial_backend::ce_frame},
        {"overrun", {1, 2, 4, 4, 5}, serial_backend::ce_overrun},
        {"parity", {1, 2, 3, 5, 5}, serial_backend::ce_rxparity},
        {"buffer overrun", {1, 2, 3, 4, 9}, serial_backend::ce_rxover},
        {"counter wrapped", {0, 2, 3, 4, 5}, serial_backend::ce_break},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(serial_posix::error_bits(before, r.now), r.bits);
    }
}

TEST(serial_error_texts, one_text_per_bit_in_the_fixed_order_then_the_counts) {
    std::vector<std::string> log;
    auto port = serial_test::make_port(&log, true);
    // All 32 bits are set but only eight error texts are expected, so bits without a text must
    // pass silently.
    serial_detail::log_status(port.get(), serial_backend::port_status{0xFFFFFFFFu, 3, 4});
    const std::vector<std::string> expected = {
        "Error : CE_BREAK",   "Error : CE_FRAME",    "Error : CE_OVERRUN",
        "Error : CE_RXOVER",  "Error : CE_RXPARITY", "Error : CE_TXFULL",
        "Error : CE_IOE",     "Error : CE_MODE",     "In  Queue count = 3",
        "Out Queue count = 4",
    };
    EXPECT_EQ(log, expected);

    log.clear();
    // Two bits are set and one has no text. The input count of 0 gets no line, while the output
    // count of 9 does.
    serial_detail::log_status(port.get(), serial_backend::port_status{0x0020 | 0x0400, 0, 9});
    EXPECT_EQ(log, (std::vector<std::string>{"Error : CE_IOE", "Out Queue count = 9"}));
}

TEST(serial_device_path, names_reach_the_windows_device_namespace) {
    struct row {
        const char* label;
        const char* name;
        std::size_t path_bytes;
        bool fits;
        const char* path;
    };
    // The capacity includes the closing NUL: the path for COM3 has 8 characters, so 9 bytes fit
    // and 8 do not. Windows needs the prefix from COM10 upwards, yet COM3 gets it too, and a name
    // that already has it is not prefixed twice.
    const row rows[] = {
        {"one digit", "COM3", 64, true, "\\\\.\\COM3"},
        {"two digits", "COM10", 64, true, "\\\\.\\COM10"},
        {"already prefixed", "\\\\.\\COM12", 64, true, "\\\\.\\COM12"},
        {"exactly fits", "COM3", 9, true, "\\\\.\\COM3"},
        {"one byte short", "COM3", 8, false, ""},
        {"empty name", "", 64, true, "\\\\.\\"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        char path[64] = {};
        EXPECT_EQ(serial_backend::win32_device_path(r.name, path, r.path_bytes), r.fits);
        if (r.fits) {
            EXPECT_STREQ(path, r.path);
        }
    }
}

}  // namespace
