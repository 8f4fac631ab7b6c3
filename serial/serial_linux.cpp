// Linux backend of the serial link: an exclusive, raw, non-blocking tty (termios2, TIOCGICOUNT).
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "serial/serial_backend.h"
#include "serial/serial_posix_line.h"
#include "serial/serial_posix_rules.h"

namespace serial_backend {

namespace {

int descriptor(const serial_port* port) { return static_cast<int>(port->handle); }

// Drivers without line counters (a pseudo-terminal among them) report none.
bool read_counts(int fd, serial_port::line_counts& counts) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
    counts.brk = static_cast<std::uint32_t>(icount.brk);
    counts.frame = static_cast<std::uint32_t>(icount.frame);
    counts.overrun = static_cast<std::uint32_t>(icount.overrun);
    counts.parity = static_cast<std::uint32_t>(icount.parity);
    counts.buf_overrun = static_cast<std::uint32_t>(icount.buf_overrun);
    return true;
}

// A poll() on a tty first waits for the input the kernel is still handing
// to the line, so the busy poll calls it only after the input queue has
// stayed empty this long.
constexpr std::uint32_t hangup_poll_after_ms = 10;

// POLLHUP or POLLERR: also a hang-up that leaves the queue ioctls answering
// (a driver that only flags its other side as closed).
bool hung_up(int fd) {
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return true;
    return ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void release_descriptor(int fd) {
    ioctl(fd, TIOCNXCL);
    // Close waits for unsent output to drain; drop it so close never blocks.
    tcflush(fd, TCOFLUSH);
    close(fd);
}

}  // namespace

void init_record(serial_port* port) {
    port->seen_counts = serial_port::line_counts{};
    port->has_counts = false;
    port->quiet_since_ms = 0;
}

void release_record(serial_port*) {}

bool open_port(serial_port* port, const char* name) {
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Handle 0 means closed, and stray output to a closed stdout or stderr
    // must not reach the adapter: keep the port off the standard descriptors.
    if (fd < 3) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        if (moved < 0) return false;
        fd = moved;
    }
    // TIOCEXCL does not hold root back; the lock keeps out every other opener
    // that takes it too.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return false;
    }
    serial_port::line_counts counts{};
    port->has_counts = read_counts(fd, counts);
    port->seen_counts = port->has_counts ? counts : serial_port::line_counts{};
    port->quiet_since_ms = platform::time_get_time();
    port->handle = fd;
    return true;
}

void close_port(serial_port* port) {
    // Another process may keep the tty open (the simulated adapter does); the
    // exclusive flag would outlive this descriptor and lock out the next opener.
    release_descriptor(descriptor(port));
    port->handle = 0;
}

void purge(serial_port* port) { tcflush(descriptor(port), TCIOFLUSH); }

setup_result setup_line(serial_port* port, const line_request& request) {
    const int fd = descriptor(port);
    serial_posix::line_words current{};
    if (!serial_posix::line_get(fd, current)) return setup_result::unreadable;
    serial_posix::line_words wanted{};
    if (!serial_posix::line_for_request(current, request, wanted)) return setup_result::refused;
    if (!serial_posix::line_set(fd, wanted)) return setup_result::refused;

    // A pseudo-terminal has no modem lines and refuses these ioctls.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        serial_posix::line_set(fd, current);
        return setup_result::refused;
    }

    // Drivers take what they can and keep quiet about the rest.
    serial_posix::line_words got{};
    if (!serial_posix::line_get(fd, got) || !serial_posix::line_holds(wanted, got)) {
        serial_posix::line_set(fd, current);
        return setup_result::refused;
    }
    return setup_result::done;
}

bool query_status(serial_port* port, port_status& status) {
    const int fd = descriptor(port);
    if (hung_up(fd)) return false;
    int in_bytes = 0;
    int out_bytes = 0;
    if (ioctl(fd, FIONREAD, &in_bytes) != 0 || ioctl(fd, TIOCOUTQ, &out_bytes) != 0) return false;
    status.errors = 0;
    serial_port::line_counts now{};
    if (read_counts(fd, now)) {
        status.errors = serial_posix::error_bits(port->seen_counts, now);
        port->seen_counts = now;
    }
    status.in_queue_bytes = in_bytes > 0 ? static_cast<std::uint32_t>(in_bytes) : 0;
    status.out_queue_bytes = out_bytes > 0 ? static_cast<std::uint32_t>(out_bytes) : 0;
    return true;
}

// A hung-up tty fails FIONREAD with EIO at once: the kernel's hang-up
// swaps the descriptor's operations for ones that fail every ioctl, both
// when a pseudo-terminal's master closes and when a USB serial device goes.
bool query_in_queue(serial_port* port, std::uint32_t& in_bytes) {
    const int fd = descriptor(port);
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return false;
    serial_port::line_counts now{};
    if (port->has_counts && read_counts(fd, now)) port->seen_counts = now;
    const std::uint32_t now_ms = platform::time_get_time();
    if (waiting > 0) {
        port->quiet_since_ms = now_ms;
        in_bytes = static_cast<std::uint32_t>(waiting);
        return true;
    }
    if (now_ms - port->quiet_since_ms >= hangup_poll_after_ms) {
        port->quiet_since_ms = now_ms;
        if (hung_up(fd)) return false;
    }
    in_bytes = 0;
    return true;
}

// What the driver took stays queued for the line until the next purge; the
// rest of a timed-out write is dropped, as the caller purges before writing again.
write_result write(serial_port* port, const void* bytes, std::int32_t count,
                   std::int32_t& written) {
    const int fd = descriptor(port);
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::int32_t done = 0;
    const std::uint32_t start_ms = platform::time_get_time();
    while (done < count) {
        const ssize_t result = ::write(fd, next + done, static_cast<std::size_t>(count - done));
        if (result > 0) {
            done += static_cast<std::int32_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR) continue;
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return write_result::failed;

        const std::uint32_t elapsed_ms = platform::time_get_time() - start_ms;
        if (elapsed_ms >= port->write_timeout) return write_result::timed_out;
        const std::uint32_t left_ms = port->write_timeout - elapsed_ms;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return write_result::failed;
        }
        if (ready == 0) return write_result::timed_out;
        if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return write_result::failed;
    }
    written = done;
    return write_result::done;
}

// Nothing waiting (EAGAIN) and a hang-up (0 bytes, EIO) both fail: the caller
// asks only for bytes it was told are there.
std::int32_t read(serial_port* port, void* buffer, std::int32_t count) {
    const int fd = descriptor(port);
    for (;;) {
        const ssize_t result = ::read(fd, buffer, static_cast<std::size_t>(count));
        if (result > 0) return static_cast<std::int32_t>(result);
        if (result < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace serial_backend
