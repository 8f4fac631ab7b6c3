// The fuzz build's serial backend: an in-memory line behind serial_backend.h.
// Open always succeeds, a write queues the chosen answer, the queue count
// and the read serve that queue; the serial rules above it are the real ones.
#include "fuzz/fake_serial.h"

#include <algorithm>
#include <deque>

#include "serial/serial_backend.h"

namespace {

// Answers the serial API from memory, so command code can run its exchange without a port.
// set_reply picks the reply text and prompt, serial_write records the frame and queues the
// complete answer, and serial_rx_count and serial_read hand that queue out. All ports share the
// one line_state behind line(), which has no locking. A port must be opened first, or the setup,
// check, purge, write, count and read calls return -1.
constexpr serial_handle OPEN_HANDLE = 1;

struct line_state {
    std::string reply;
    std::string prompt = "DOVIVA";
    std::string frame;
    int frames = 0;
    std::deque<std::uint8_t> rx;
};

line_state& line() {
    static line_state state;
    return state;
}

}  // namespace

namespace fake_serial {

void set_reply(const std::uint8_t* bytes, std::size_t count, const char* prompt_word) {
    line_state& s = line();
    // Copied by count, so NUL bytes inside the reply are kept.
    s.reply.assign(reinterpret_cast<const char*>(bytes), count);
    s.prompt = prompt_word;
    s.frame.clear();
    s.frames = 0;
    s.rx.clear();
}

const std::string& last_frame() { return line().frame; }

int frame_count() { return line().frames; }

}  // namespace fake_serial

namespace serial_backend {

void init_record(serial_port*) {}

void release_record(serial_port*) {}

bool open_port(serial_port* port, const char*) {
    port->handle = OPEN_HANDLE;
    return true;
}

void close_port(serial_port* port) { port->handle = serial_handle{}; }

void purge(serial_port*) { line().rx.clear(); }

setup_result setup_line(serial_port*, const line_request&) { return setup_result::done; }

bool query_status(serial_port*, port_status& status) {
    status.errors = 0;
    status.in_queue_bytes = static_cast<std::uint32_t>(line().rx.size());
    status.out_queue_bytes = 0;
    return true;
}

bool query_in_queue(serial_port*, std::uint32_t& in_bytes) {
    in_bytes = static_cast<std::uint32_t>(line().rx.size());
    return true;
}

write_result write(serial_port*, const void* bytes, std::int32_t count, std::int32_t& written) {
    line_state& s = line();
    s.frame.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    ++s.frames;
    const std::string answer = "%" + s.reply + "\r!" + s.prompt + ">";
    s.rx.insert(s.rx.end(), answer.begin(), answer.end());
    written = count;
    return write_result::done;
}

std::int32_t read(serial_port*, void* buffer, std::int32_t count) {
    std::deque<std::uint8_t>& rx = line().rx;
    const std::size_t n = std::min(rx.size(), static_cast<std::size_t>(count));
    std::copy_n(rx.begin(), n, static_cast<std::uint8_t*>(buffer));
    rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::int32_t>(n);
}

}  // namespace serial_backend
