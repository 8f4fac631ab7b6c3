// Pseudo-terminal pairs, log capture and small waits for the serial tests.
#include "pty_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/pty_open.h"

namespace serial_test {

namespace {

// Shared by read_master and wait_rx_count, so a missing byte makes a test fail and not hang.
constexpr auto wait_limit = std::chrono::seconds(2);

}  // namespace

pty_pair::pty_pair() {
    test_support::pty_options options;
    options.slave_non_blocking = true;
    test_support::pty_ends ends;
    if (!test_support::open_pty(ends, options)) throw std::runtime_error("no pseudo-terminal");
    master = ends.master;
    slave = ends.slave;
    path = ends.slave_path;
}

// The master may already be closed by a test; close_master sets it to -1, so its number, perhaps
// reused by then, is not closed a second time.
pty_pair::~pty_pair() {
    close_master();
    if (slave >= 0) close(slave);
}

void pty_pair::close_master() {
    if (master >= 0) close(master);
    master = -1;
}

// Polls in slices of 10 ms so the time limit is checked even when nothing arrives. On a timeout
// the result is shorter than count.
std::string pty_pair::read_master(std::size_t count) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + wait_limit;
    while (bytes.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 10) <= 0) continue;
        char chunk[4096];
        // Asks for no more than is still missing, so bytes beyond count stay for the next read.
        const ssize_t got = read(master, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Ends after 50 ms without input, or when the read reports an end or an error.
std::size_t pty_pair::drain_master() {
    std::size_t total = 0;
    for (;;) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0) return total;
        char chunk[4096];
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) return total;
        total += static_cast<std::size_t>(got);
    }
}

void pty_pair::write_master(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("master write");
    }
}

// owner must point to a vector of strings, as make_port sets it. The 1 is what serial_log hands
// back to its caller.
std::int32_t capture_sink(serial_port* port, const char* text) {
    static_cast<std::vector<std::string>*>(port->owner)->push_back(text);
    return 1;
}

// lines must outlive the port: with debug on, closing and freeing the record still log into it.
port_ptr make_port(std::vector<std::string>* lines, bool debug) {
    port_ptr port(serial_create());
    if (!port) throw std::runtime_error("no record");
    if (lines != nullptr) {
        port->owner = lines;
        serial_set_callback(port.get(), capture_sink);
    }
    port->debug = debug ? 1 : 0;
    return port;
}

std::int32_t wait_rx_count(serial_port* port, std::int32_t count) {
    const auto until = std::chrono::steady_clock::now() + wait_limit;
    std::int32_t waiting = serial_rx_count(port);
    // A negative count is a failure and ends the wait at once. The result may be more than count,
    // or less after a timeout.
    while (waiting >= 0 && waiting < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting = serial_rx_count(port);
    }
    return waiting;
}

// Counts ".", ".." and the descriptor of the listing itself too, so only differences between two
// calls mean something.
std::size_t open_descriptor_count() {
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// The flag belongs to the tty and not to a descriptor, so the test's own slave shows what the port
// set. A failed ioctl also gives false.
bool exclusive_flag(int fd) {
    int exclusive = 0;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace serial_test
