// In-memory stand-in for every serial_* function: open always succeeds, a
// write queues the chosen answer, rx_count and read serve that queue.
#include "fuzz/fake_serial.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "serial/Win_serial_api.h"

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

// A zero handle means closed: serial_create starts with it and serial_close restores it.
bool usable(const serial_port* port) { return port != nullptr && port->handle != serial_handle{}; }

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

serial_port* serial_create() {
    auto* port = new (std::nothrow) serial_port{};
    if (port == nullptr) return nullptr;
    port->write_timeout = 100;
    return port;
}

void serial_free(serial_port* port) { delete port; }

void serial_set_callback(serial_port* port, serial_callback callback) {
    if (port != nullptr) port->callback = callback;
}

std::int32_t serial_log(serial_port* port, const char* format, ...) {
    if (port == nullptr || port->debug == 0 || port->callback == nullptr || format == nullptr) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Longer text is cut to 2047 characters and a NUL, and still goes to the callback; only a
    // formatting error gives 0.
    return length < 0 ? 0 : port->callback(port, text);
}

std::intptr_t serial_open(serial_port* port, const char*) {
    if (port == nullptr) return 0;
    port->handle = OPEN_HANDLE;
    return static_cast<std::intptr_t>(port->handle);
}

void serial_close(serial_port* port) {
    if (port != nullptr) port->handle = serial_handle{};
}

std::int32_t serial_setup(serial_port* port, std::int32_t, std::int32_t, char) {
    return usable(port) ? 0 : -1;
}

std::int32_t serial_check_error(serial_port* port) { return usable(port) ? 0 : -1; }

std::int32_t serial_purge(serial_port* port) {
    if (!usable(port)) return -1;
    line().rx.clear();
    return 0;
}

std::int32_t serial_write(serial_port* port, const void* bytes, std::int32_t count) {
    if (!usable(port) || bytes == nullptr || count < 0) return -1;
    line_state& s = line();
    s.frame.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    ++s.frames;
    // Reply "BR OK" with prompt "DOVIVA" queues "%BR OK", CR, "!DOVIVA>". The reply is not
    // escaped, so a CR or '%' in it reaches the parser.
    const std::string answer = "%" + s.reply + "\r!" + s.prompt + ">";
    // Appended behind unread bytes; only serial_purge or set_reply empties the queue unread.
    s.rx.insert(s.rx.end(), answer.begin(), answer.end());
    return count;
}

std::int32_t serial_rx_count(serial_port* port) {
    if (!usable(port)) return -1;
    return static_cast<std::int32_t>(line().rx.size());
}

std::int32_t serial_read(serial_port* port, void* buffer, std::int32_t count) {
    if (!usable(port) || buffer == nullptr || count < 0) return -1;
    std::deque<std::uint8_t>& rx = line().rx;
    // Never waits: with 10 bytes queued a read of 4 returns 4 and leaves 6, and an empty queue
    // gives 0.
    const std::size_t n = std::min(rx.size(), static_cast<std::size_t>(count));
    std::copy_n(rx.begin(), n, static_cast<std::uint8_t*>(buffer));
    rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::int32_t>(n);
}
