// Pseudo-terminal pairs, log capture and small waits for the serial tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "serial/Win_serial_api.h"
#include "tests/support/serial_port_ptr.h"

namespace serial_test {

// A pseudo-terminal whose test side keeps its own slave descriptor open, as
// the simulated adapter does, so the tty outlives the port's open and close.
struct pty_pair {
    pty_pair();
    ~pty_pair();
    pty_pair(const pty_pair&) = delete;
    pty_pair& operator=(const pty_pair&) = delete;

    void close_master();
    // Bytes from the master until count arrived or about two seconds passed.
    std::string read_master(std::size_t count);
    // Everything the master can read right now and shortly after.
    std::size_t drain_master();
    void write_master(const std::string& bytes);

    int master = -1;
    int slave = -1;
    std::string path;
};

using port_ptr = test_support::serial_port_ptr;

// A record whose sink appends every text to lines (through the owner pointer).
port_ptr make_port(std::vector<std::string>* lines = nullptr, bool debug = false);
std::int32_t capture_sink(serial_port* port, const char* text);

// Polls serial_rx_count until it reports at least count or about two seconds pass.
std::int32_t wait_rx_count(serial_port* port, std::int32_t count);

std::size_t open_descriptor_count();
bool exclusive_flag(int fd);

}  // namespace serial_test
