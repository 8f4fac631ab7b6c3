// The serial link against real pseudo-terminals: open rules, set-up, I/O, log and hang-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pty_support.h"
#include "serial/Win_serial_api.h"
#include "serial/serial_posix_line.h"

namespace {

using serial_test::make_port;
using serial_test::pty_pair;

using lines = std::vector<std::string>;

// For a null or closed record. The arguments are valid ones, so each -1 comes from the state of
// the record and not from a bad buffer or rate.
void expect_every_operation_fails(serial_port* port) {
    char byte = 'x';
    EXPECT_EQ(serial_setup(port, 115200, 8, 'n'), -1);
    EXPECT_EQ(serial_check_error(port), -1);
    EXPECT_EQ(serial_purge(port), -1);
    EXPECT_EQ(serial_write(port, &byte, 1), -1);
    EXPECT_EQ(serial_rx_count(port), -1);
    EXPECT_EQ(serial_read(port, &byte, 1), -1);
}

// A null record makes serial_open return 0, unlike the -1 of a name that can't be opened. The
// calls without a result only have to return.
TEST(serial_record, null_record_is_refused_quietly) {
    pty_pair pty;
    EXPECT_EQ(serial_open(nullptr, pty.path.c_str()), 0);
    expect_every_operation_fails(nullptr);
    EXPECT_EQ(serial_log(nullptr, "%d", 1), 0);
    serial_close(nullptr);
    serial_free(nullptr);
    serial_set_callback(nullptr, serial_test::capture_sink);
}

TEST(serial_record, created_closed_with_its_fixed_settings) {
    serial_test::port_ptr port(serial_create());
    ASSERT_TRUE(port);
    EXPECT_EQ(port->handle, 0);
    EXPECT_EQ(port->debug, 0u);
    EXPECT_EQ(port->wait, 0u);
    EXPECT_EQ(port->write_timeout, 100u);
    EXPECT_EQ(port->callback, nullptr);
    expect_every_operation_fails(port.get());
}

// Every row needs the same outcome: -1, handle 0, no descriptor left over, and "open call" as the
// only text, so a failed open logs no error of its own.
TEST(serial_open_rules, a_name_that_is_no_port_leaves_the_record_closed) {
    struct row {
        const char* label;
        const char* name;
    };
    const row rows[] = {
        {"no such file", "/dev/zazuzad-no-such-port"},
        {"empty name", ""},
        {"a directory", "/"},
        {"not a terminal", "/dev/null"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        lines log;
        auto port = make_port(&log, true);
        // Taken after the record is made, so the difference covers serial_open alone.
        const std::size_t descriptors = serial_test::open_descriptor_count();
        EXPECT_EQ(serial_open(port.get(), r.name), -1);
        EXPECT_EQ(port->handle, 0);
        EXPECT_EQ(serial_test::open_descriptor_count(), descriptors);
        EXPECT_EQ(log, lines{"open call"});
        expect_every_operation_fails(port.get());
    }
    // The refused open of a non-terminal took its lock and must have given it back.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file and not to the process, so a lock left by the port would
    // make this new descriptor fail.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

// A second record must be refused while the first holds the port, and must succeed once it is
// closed. Both are in one process, so the rule can't depend on which process asks.
TEST(serial_open_rules, open_returns_the_handle_and_holds_the_port_exclusively) {
    pty_pair pty;
    lines log;
    auto port = make_port(&log, true);
    const std::intptr_t handle = serial_open(port.get(), pty.path.c_str());
    ASSERT_GT(handle, 0);
    EXPECT_EQ(handle, port->handle);
    EXPECT_EQ(log, lines{"open call"});
    // Read through the test's slave descriptor, which was open before the port set the flag.
    EXPECT_TRUE(serial_test::exclusive_flag(pty.slave));
    // Close-on-exec keeps a program started by this process from inheriting the port and holding
    // it open.
    EXPECT_NE(fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, 0);

    auto second = make_port();
    const std::size_t descriptors = serial_test::open_descriptor_count();
    EXPECT_EQ(serial_open(second.get(), pty.path.c_str()), -1);
    EXPECT_EQ(second->handle, 0);
    // The refused open may have had a descriptor for a moment; an equal count shows it was closed
    // again.
    EXPECT_EQ(serial_test::open_descriptor_count(), descriptors);

    serial_close(port.get());
    EXPECT_EQ(port->handle, 0);
    // The tty stays open on the test side; the exclusive flag must not outlive our close.
    EXPECT_FALSE(serial_test::exclusive_flag(pty.slave));
    EXPECT_GT(serial_open(second.get(), pty.path.c_str()), 0);
}

TEST(serial_open_rules, a_port_locked_by_another_opener_is_refused_and_nothing_is_left) {
    pty_pair pty;
    // Stands for another program that only locks the port. The exclusive flag stays off, so the
    // refusal below must come from the lock.
    const int holder = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    auto port = make_port();
    const std::size_t descriptors = serial_test::open_descriptor_count();
    EXPECT_EQ(serial_open(port.get(), pty.path.c_str()), -1);
    EXPECT_EQ(port->handle, 0);
    EXPECT_EQ(serial_test::open_descriptor_count(), descriptors);
    // The refused open must not leave its exclusive flag on a tty that someone else is using.
    EXPECT_FALSE(serial_test::exclusive_flag(pty.slave));

    // Closing the only descriptor of this open file also releases its lock, so the same record can
    // now open the port.
    close(holder);
    EXPECT_GT(serial_open(port.get(), pty.path.c_str()), 0);
}

// Opening with a port already held swaps it: one descriptor goes and one comes, so the count stays
// the same. The log shows two opens and no "close call", because the old port is closed
// internally.
TEST(serial_open_rules, reopening_closes_the_old_port_without_close_call) {
    pty_pair first;
    pty_pair second;
    lines log;
    auto port = make_port(&log, true);
    ASSERT_GT(serial_open(port.get(), first.path.c_str()), 0);
    const std::size_t descriptors = serial_test::open_descriptor_count();
    ASSERT_GT(serial_open(port.get(), second.path.c_str()), 0);
    EXPECT_EQ(serial_test::open_descriptor_count(), descriptors);
    EXPECT_EQ(log, (lines{"open call", "open call"}));
    EXPECT_FALSE(serial_test::exclusive_flag(first.slave));
    EXPECT_TRUE(serial_test::exclusive_flag(second.slave));

    auto other = make_port();
    EXPECT_GT(serial_open(other.get(), first.path.c_str()), 0);
    // other already holds the first port. The refused reopen still closes that one, so the handle
    // is 0 afterwards and not the old value.
    EXPECT_EQ(serial_open(other.get(), second.path.c_str()), -1);
    EXPECT_EQ(other->handle, 0);
}

// The second close finds handle 0, so it has nothing to close but still writes its text.
TEST(serial_open_rules, closing_twice_only_logs_twice) {
    pty_pair pty;
    lines log;
    auto port = make_port(&log, true);
    ASSERT_GT(serial_open(port.get(), pty.path.c_str()), 0);
    serial_close(port.get());
    serial_close(port.get());
    EXPECT_EQ(port->handle, 0);
    EXPECT_EQ(log, (lines{"open call", "close call", "close call"}));
    expect_every_operation_fails(port.get());
}

TEST(serial_open_rules, freeing_an_open_port_closes_it) {
    pty_pair pty;
    lines log;
    auto port = make_port(&log, true);
    ASSERT_GT(serial_open(port.get(), pty.path.c_str()), 0);
    const std::size_t descriptors = serial_test::open_descriptor_count();
    // release() gives up ownership first; otherwise the smart pointer would free the record again
    // at the end of the test.
    serial_free(port.release());
    // One less than with the port open: the free closed it, logging "close call" before "free
    // call".
    EXPECT_EQ(serial_test::open_descriptor_count(), descriptors - 1);
    EXPECT_EQ(log, (lines{"open call", "close call", "free call"}));
    EXPECT_FALSE(serial_test::exclusive_flag(pty.slave));
    auto again = make_port();
    EXPECT_GT(serial_open(again.get(), pty.path.c_str()), 0);
}

// Run in a child whose standard descriptors are closed, as under CI.
int open_with_standard_descriptors_closed(const std::string& path, int last_closed) {
    // With these numbers free, a plain open would get the lowest of them, so output meant for a
    // standard stream could end up on the serial line.
    for (int fd = 0; fd <= last_closed; ++fd) close(fd);
    serial_port* port = serial_create();
    // Each failing step has its own exit code, from 10 to 14, because the child can't report
    // through GoogleTest.
    if (port == nullptr) return 10;
    const std::intptr_t handle = serial_open(port, path.c_str());
    if (handle <= 0) return 11;
    if (handle < 3) return 12;
    // The closed numbers must be closed again after the open. One still in use, even as a
    // placeholder, gives 13.
    for (int fd = 0; fd <= last_closed; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return 13;
    }
    if (serial_setup(port, 115200, 8, 'n') != 0) return 14;
    serial_free(port);
    return 0;
}

TEST(serial_open_rules, the_port_never_takes_a_standard_descriptor) {
    // 0 closes standard input only; 2 closes all three, so an open must get past several free
    // numbers.
    const int last_closed_rows[] = {0, 2};
    for (const int last_closed : last_closed_rows) {
        SCOPED_TRACE("closed 0.." + std::to_string(last_closed));
        pty_pair pty;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // _exit skips exit handlers and the flushing of buffers copied from the parent, so the
        // child repeats none of the parent's output.
        if (child == 0) _exit(open_with_standard_descriptors_closed(pty.path, last_closed));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// An open port with logging on and an empty log. Members are destroyed in reverse order, so port
// goes first, while the log it still writes to and the pseudo-terminal exist; keep this order.
struct open_port_fixture : ::testing::Test {
    void SetUp() override {
        port = make_port(&log, true);
        ASSERT_GT(serial_open(port.get(), pty.path.c_str()), 0);
        // Drops "open call", so a test can demand an empty log for its own steps.
        log.clear();
    }
    // Reads the tty through the test's slave, so the result is what the terminal really holds and
    // not what the port believes.
    termios settings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.slave, &t), 0);
        return t;
    }
    // Gives speeds as plain numbers, which also covers rates that have no termios code.
    serial_posix::line_words words() const {
        serial_posix::line_words w{};
        EXPECT_TRUE(serial_posix::line_get(pty.slave, w));
        return w;
    }

    pty_pair pty;
    lines log;
    serial_test::port_ptr port;
};

using serial_setup_rules = open_port_fixture;

// Arguments are checked before the line is touched: nothing may change and no error is logged.
TEST_F(serial_setup_rules, refused_arguments_write_and_log_nothing) {
    struct row {
        const char* label;
        std::int32_t baud_rate;
        std::int32_t data_bits;
        char parity;
    };
    const row rows[] = {
        {"upper-case N", 9600, 8, 'N'},   {"upper-case E", 9600, 8, 'E'},
        {"upper-case O", 9600, 8, 'O'},   {"unknown letter", 9600, 8, 'm'},
        {"rate not in the table", 230400, 8, 'n'},
        {"baud before parity", 230400, 8, 'N'},
        {"zero rate", 0, 8, 'n'},         {"negative rate", -9600, 8, 'n'},
    };
    // No row asks for 2400, so a rate written by a refused call would show as a difference from
    // before.
    ASSERT_EQ(serial_setup(port.get(), 2400, 8, 'n'), 0);
    const serial_posix::line_words before = words();
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(serial_setup(port.get(), r.baud_rate, r.data_bits, r.parity), -1);
        const serial_posix::line_words after = words();
        EXPECT_EQ(after.ospeed, before.ospeed);
        EXPECT_EQ(after.cflag, before.cflag);
        EXPECT_EQ(after.iflag, before.iflag);
        EXPECT_EQ(after.lflag, before.lflag);
        EXPECT_TRUE(log.empty());
    }
}

// Binary data must pass unchanged: no echo, no line editing, no CR or LF translation, no signal
// characters and no XON/XOFF. CLOCAL makes the line ignore modem control signals and CREAD turns
// the receiver on.
TEST_F(serial_setup_rules, the_line_is_raw_without_flow_control_or_parity_checking) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    const termios t = settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(serial_setup_rules, every_rate_of_the_table_is_set_and_read_back) {
    struct row {
        std::int32_t baud_rate;
        speed_t code;  // 0: no code of its own, set by number
    };
    const row rows[] = {
        {110, B110},     {300, B300},       {600, B600},   {1200, B1200},   {2400, B2400},
        {4800, B4800},   {9600, B9600},     {14400, 0},    {19200, B19200}, {38400, B38400},
        {57600, B57600}, {115200, B115200}, {128000, 0},   {256000, 0},
    };
    // The number is compared for every rate, and the termios code only where the row has one. So
    // 14400, 128000 and 256000 are proved by number alone.
    for (const row& r : rows) {
        SCOPED_TRACE(r.baud_rate);
        ASSERT_EQ(serial_setup(port.get(), r.baud_rate, 8, 'n'), 0);
        const serial_posix::line_words w = words();
        EXPECT_EQ(w.ospeed, static_cast<std::uint32_t>(r.baud_rate));
        EXPECT_EQ(w.ispeed, static_cast<std::uint32_t>(r.baud_rate));
        if (r.code != 0) {
            const termios t = settings();
            EXPECT_EQ(cfgetospeed(&t), r.code);
        }
    }
    EXPECT_TRUE(log.empty());
}

// A pseudo-terminal has no line: it keeps 8 data bits and no parity whatever
// is asked, so any other framing must be reported as refused, not as set.
TEST_F(serial_setup_rules, framing_the_terminal_cannot_hold_is_refused) {
    struct row {
        const char* label;
        std::int32_t data_bits;
        char parity;
        std::int32_t result;
    };
    // Only the low 8 bits of a positive size count: 264 = 256 + 8 sets 8. Zero and negative sizes
    // leave the byte size as it is, here 8 from the set-up that starts each row.
    const row rows[] = {
        {"8 bits, no parity", 8, 'n', 0},
        {"0 bits keeps the byte size", 0, 'n', 0},
        {"negative bits keep the byte size", -3, 'n', 0},
        {"low 8 bits of 264 are 8", 264, 'n', 0},
        {"even parity", 8, 'e', -1},
        {"odd parity", 8, 'o', -1},
        {"7 data bits", 7, 'n', -1},
        {"9 data bits", 9, 'n', -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Starts each row from 9600, so a refused row can be seen going back to 9600 and not
        // keeping 57600.
        ASSERT_EQ(serial_setup(port.get(), 9600, 8, 'n'), 0);
        log.clear();
        EXPECT_EQ(serial_setup(port.get(), 57600, r.data_bits, r.parity), r.result);
        const serial_posix::line_words w = words();
        // Holds for accepted and refused rows alike, as this terminal stays at 8 bits without
        // parity.
        EXPECT_EQ(w.cflag & (CSIZE | PARENB | PARODD), static_cast<std::uint32_t>(CS8));
        if (r.result == 0) {
            EXPECT_EQ(w.ospeed, 57600u);
            EXPECT_TRUE(log.empty());
        } else {
            // The terminal takes the rate but not the framing, so a refusal must also undo the
            // 57600. This kind of refusal is logged, unlike bad arguments.
            EXPECT_EQ(w.ospeed, 9600u) << "the old settings come back";
            EXPECT_EQ(log, lines{"SetCommState Error"});
        }
    }
}

using serial_io = open_port_fixture;

// Carriage returns and line feeds must arrive as sent in both directions, which depends on the raw
// set-up made first.
TEST_F(serial_io, bytes_travel_both_ways) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    EXPECT_EQ(serial_write(port.get(), "hello\r", 6), 6);
    EXPECT_EQ(pty.read_master(6), "hello\r");

    EXPECT_EQ(serial_rx_count(port.get()), 0);
    pty.write_master("world!\r\n");
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 8), 8);
    char buffer[16] = {};
    // Takes 6 of the 8 waiting bytes and leaves 2. The next read asks for 16 and returns those 2
    // without waiting for more.
    EXPECT_EQ(serial_read(port.get(), buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "world!");
    EXPECT_EQ(serial_rx_count(port.get()), 2);
    EXPECT_EQ(serial_read(port.get(), buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "\r\n");
    EXPECT_TRUE(log.empty());
}

// A count of zero or less reads as 0, but a negative count to write is an error. Reading an empty
// queue gives -1 and not 0, so callers should ask serial_rx_count first.
TEST_F(serial_io, reads_and_writes_at_the_edges) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    char buffer[4] = {};
    EXPECT_EQ(serial_read(port.get(), buffer, 0), 0);
    EXPECT_EQ(serial_read(port.get(), buffer, -1), 0);
    EXPECT_EQ(serial_read(port.get(), buffer, 4), -1) << "nothing waiting";
    EXPECT_EQ(serial_write(port.get(), buffer, 0), 0);
    EXPECT_EQ(serial_write(port.get(), buffer, -1), -1);
    EXPECT_EQ(serial_write(port.get(), nullptr, 4), -1);
    pty.write_master("ab");
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 2), 2);
    // The null buffer is refused before anything is taken: both bytes are still there for the next
    // read.
    EXPECT_EQ(serial_read(port.get(), nullptr, 2), -1);
    EXPECT_EQ(serial_read(port.get(), buffer, 2), 2);
}

TEST_F(serial_io, purge_empties_the_input_queue) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    pty.write_master("stale bytes");
    // Waits until all 11 bytes are queued; a purge made earlier could miss some, and they would
    // show up in the count afterwards.
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 11), 11);
    EXPECT_EQ(serial_purge(port.get()), 0);
    EXPECT_EQ(serial_rx_count(port.get()), 0);
}

// Fills the output queue until a write times out. That gives 0, which is neither an error nor
// logged, and after a purge the port takes data again.
TEST_F(serial_io, a_write_that_cannot_drain_returns_0_and_the_next_purge_clears_it) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    const std::string chunk(4096, 'z');
    std::size_t accepted = 0;
    std::int32_t result = 0;
    // 1000 rounds of 4096 bytes are only an upper bound; the loop is meant to end early at a
    // result of 0 or less.
    for (int round = 0; round < 1000; ++round) {
        result = serial_write(port.get(), chunk.data(), static_cast<std::int32_t>(chunk.size()));
        if (result <= 0) break;
        // A write may take only part of the chunk, so the real results are added up.
        accepted += static_cast<std::size_t>(result);
    }
    ASSERT_EQ(result, 0) << "the master never reads, so the queue must fill";
    EXPECT_GT(accepted, 0u);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(serial_purge(port.get()), 0);
    EXPECT_EQ(serial_write(port.get(), "after", 5), 5);
    // Only what the master's own side had taken in before the purge is left.
    EXPECT_LT(pty.drain_master(), accepted);
}

// Here the four waiting bytes are lost with the hang-up: count and read fail at once although
// nothing was read. Closing must still work and reset the handle.
TEST_F(serial_io, a_hang_up_fails_the_count_and_the_read_at_once) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    pty.write_master("late");
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 4), 4);
    pty.close_master();
    char buffer[4] = {};
    EXPECT_EQ(serial_rx_count(port.get()), -1);
    EXPECT_EQ(serial_read(port.get(), buffer, 4), -1);
    EXPECT_EQ(serial_check_error(port.get()), -1);
    EXPECT_EQ(serial_write(port.get(), "x", 1), -1);
    serial_close(port.get());
    EXPECT_EQ(port->handle, 0);
}

// The master of a fresh pseudo-terminal as the port: once its slave has
// closed, the master's ioctls still answer and only poll() shows the
// hang-up, as on a driver that flags nothing but its other side's close.
TEST(serial_hang_up, one_that_only_poll_shows_fails_the_count_once_the_input_is_read) {
    auto port = make_port();
    // Every open of this device gives a new master, so the port itself becomes the master side and
    // needs no pty_pair.
    ASSERT_GT(serial_open(port.get(), "/dev/ptmx"), 0);
    const int master = static_cast<int>(port->handle);
    // A slave can't be opened until its master has unlocked it.
    ASSERT_EQ(unlockpt(master), 0);
    char name[128] = {};
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(write(slave, "late", 4), 4);
    // This was the only slave descriptor, so closing it is the hang-up. The four bytes written
    // before it stay readable.
    close(slave);

    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 4), 4) << "bytes sent before the close still count";
    char buffer[4] = {};
    ASSERT_EQ(serial_read(port.get(), buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
    // With the queue empty, the count turns from 0 to -1, so a caller that polls learns of the
    // hang-up instead of waiting forever.
    EXPECT_EQ(serial_test::wait_rx_count(port.get(), 1), -1);
    EXPECT_EQ(serial_read(port.get(), buffer, 4), -1);
    serial_close(port.get());
    EXPECT_EQ(port->handle, 0);
}

// Goes through steps that log when debug is on: open, a framing refusal, an error report with
// bytes waiting, close and free. The sink is set, so only the debug flag keeps the log empty.
TEST(serial_log_gate, debug_off_never_reaches_the_sink) {
    pty_pair pty;
    lines log;
    auto port = make_port(&log, false);
    EXPECT_EQ(serial_log(port.get(), "%s", "text"), 0);
    ASSERT_GT(serial_open(port.get(), pty.path.c_str()), 0);
    EXPECT_EQ(serial_setup(port.get(), 230400, 8, 'n'), -1);
    EXPECT_EQ(serial_setup(port.get(), 9600, 7, 'n'), -1);
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    pty.write_master("12345");
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 5), 5);
    EXPECT_EQ(serial_check_error(port.get()), 0);
    serial_close(port.get());
    // Freed by hand, so that the text of the free would also be in the log when it is checked.
    serial_free(port.release());
    EXPECT_TRUE(log.empty());
}

// The result is the sink's own 1, not a length. A text of 5000 characters is cut to 2047 and still
// counts as delivered.
TEST(serial_log_gate, debug_on_formats_into_the_sink_and_returns_its_result) {
    lines log;
    auto port = make_port(&log, true);
    EXPECT_EQ(serial_log(port.get(), "a %d b %s", 7, "c"), 1);
    const std::string long_text(5000, 'q');
    EXPECT_EQ(serial_log(port.get(), "%s", long_text.c_str()), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "a 7 b c");
    EXPECT_EQ(log[1], std::string(2047, 'q'));

    // debug stays on, so the 0 below comes from the missing callback alone.
    port->callback = nullptr;
    EXPECT_EQ(serial_log(port.get(), "no sink"), 0);
}

TEST_F(serial_io, the_error_report_gives_the_waiting_byte_count) {
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    // With nothing waiting the report succeeds and logs nothing; the count is written only once
    // bytes are there.
    EXPECT_EQ(serial_check_error(port.get()), 0);
    EXPECT_TRUE(log.empty());
    pty.write_master("12345");
    ASSERT_EQ(serial_test::wait_rx_count(port.get(), 5), 5);
    EXPECT_EQ(serial_check_error(port.get()), 0);
    // Five bytes were sent and not read, so the text ends in 5. The two blanks after "In" are part
    // of the expected text.
    EXPECT_EQ(log, lines{"In  Queue count = 5"});
}

}  // namespace
