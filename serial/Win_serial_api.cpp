// The serial link's OS-neutral rules: record life, argument checks, error texts and the log.
#include "serial/Win_serial_api.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <type_traits>

#include "serial/serial_backend.h"

namespace {

namespace backend = serial_backend;

// Rates must match an entry exactly: 9600 passes, 9601 makes serial_setup return -1 before the
// driver is touched.
constexpr std::int32_t baud_rates[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                                       14400, 19200, 38400, 57600, 115200, 128000, 256000};

constexpr std::size_t log_buffer_bytes = 2048;

struct error_text {
    std::uint32_t bit;
    const char* text;
};

// Table order is log order, and each set bit gets its own line: errors of 0x0018 log CE_BREAK,
// then CE_FRAME.
constexpr error_text error_texts[] = {
    {backend::ce_break, "Error : CE_BREAK"},       {backend::ce_frame, "Error : CE_FRAME"},
    {backend::ce_overrun, "Error : CE_OVERRUN"},   {backend::ce_rxover, "Error : CE_RXOVER"},
    {backend::ce_rxparity, "Error : CE_RXPARITY"}, {backend::ce_txfull, "Error : CE_TXFULL"},
    {backend::ce_ioe, "Error : CE_IOE"},           {backend::ce_mode, "Error : CE_MODE"},
};

// Comparing with a value-initialized handle works for both the pointer type on Windows and the
// integer type elsewhere.
bool is_open(const serial_port* port) { return port->handle != serial_handle{}; }

bool usable(const serial_port* port) { return port != nullptr && is_open(port); }

template <typename Handle>
std::intptr_t handle_value(Handle handle) {
    // The branch not taken must be discarded at compile time, because static_cast cannot turn a
    // pointer into an integer.
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<std::intptr_t>(handle);
    } else {
        return static_cast<std::intptr_t>(handle);
    }
}

bool known_baud_rate(std::int32_t baud_rate) {
    for (const std::int32_t rate : baud_rates) {
        if (rate == baud_rate) return true;
    }
    return false;
}

// Without the cap a huge count would turn negative and look like a failure: 3000000000 becomes
// 2147483647.
std::int32_t clamp_count(std::uint32_t count) {
    constexpr auto most = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count > most ? most : count);
}

}  // namespace

namespace serial_detail {

void log_status(serial_port* port, const serial_backend::port_status& status) {
    for (const error_text& entry : error_texts) {
        if ((status.errors & entry.bit) != 0) serial_log(port, "%s", entry.text);
    }
    if (status.in_queue_bytes != 0) {
        serial_log(port, "In  Queue count = %d", clamp_count(status.in_queue_bytes));
    }
    if (status.out_queue_bytes != 0) {
        serial_log(port, "Out Queue count = %d", clamp_count(status.out_queue_bytes));
    }
}

}  // namespace serial_detail

serial_port* serial_create() {
    // The braces zero every field, including the platform-specific ones; a failed allocation gives
    // null instead of an exception.
    auto* port = new (std::nothrow) serial_port{};
    if (port == nullptr) return nullptr;
    port->debug = 0;
    port->handle = serial_handle{};
    port->wait = 0;
    port->write_timeout = 100;
    port->owner = nullptr;
    port->callback = nullptr;
    backend::init_record(port);
    return port;
}

// The port is closed before the backend's own resources go, so nothing the
// port still has in flight can refer to them.
void serial_free(serial_port* port) {
    if (port == nullptr) return;
    serial_close(port);
    backend::release_record(port);
    // The callback receives the record itself, so this last message has to come before the delete.
    serial_log(port, "free call");
    delete port;
}

void serial_set_callback(serial_port* port, serial_callback callback) {
    if (port == nullptr) return;
    port->callback = callback;
}

std::int32_t serial_log(serial_port* port, const char* format, ...) {
    if (port == nullptr || port->debug == 0 || port->callback == nullptr || format == nullptr) {
        return 0;
    }
    char text[log_buffer_bytes];
    va_list args;
    va_start(args, format);
    // Text beyond 2047 characters is cut off and still NUL-terminated; only a negative length, a
    // formatting error, suppresses the message.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return 0;
    return port->callback(port, text);
}

std::intptr_t serial_open(serial_port* port, const char* name) {
    if (port == nullptr) return 0;
    serial_log(port, "open call");
    // open_port expects a closed record, so a port still open is given up first. This happens
    // before the name is checked, so a null or bad name also leaves the record closed.
    if (is_open(port)) backend::close_port(port);
    if (name == nullptr || !backend::open_port(port, name)) return -1;
    // Drops whatever the queues held before this session, then reports and clears old line errors
    // so they don't show up in a later report. Neither step can make the open fail.
    backend::purge(port);
    serial_check_error(port);
    return handle_value(port->handle);
}

void serial_close(serial_port* port) {
    if (port == nullptr) return;
    serial_log(port, "close call");
    if (!is_open(port)) return;
    // close_port releases the handle without purging, so pending I/O has to be aborted first.
    backend::purge(port);
    backend::close_port(port);
}

std::int32_t serial_setup(serial_port* port, std::int32_t baud_rate, std::int32_t data_bits,
                          char parity) {
    if (!usable(port)) return -1;
    if (!known_baud_rate(baud_rate)) return -1;
    backend::line_request request{};
    request.baud_rate = static_cast<std::uint32_t>(baud_rate);
    request.keep_byte_size = data_bits <= 0;
    request.byte_size = static_cast<std::uint8_t>(data_bits & 0xFF);
    // Only lower-case letters match; 'N' is rejected before any setting changes.
    switch (parity) {
        case 'e': request.parity = backend::parity_mode::even; break;
        case 'o': request.parity = backend::parity_mode::odd; break;
        case 'n': request.parity = backend::parity_mode::none; break;
        default: return -1;
    }
    switch (backend::setup_line(port, request)) {
        case backend::setup_result::done: return 0;
        case backend::setup_result::unreadable: return -1;
        // Only a refusal goes on to the log and the error report; unreadable settings return -1
        // silently.
        case backend::setup_result::refused: break;
    }
    serial_log(port, "SetCommState Error");
    serial_check_error(port);
    return -1;
}

std::int32_t serial_check_error(serial_port* port) {
    if (!usable(port)) return -1;
    backend::port_status status{};
    if (!backend::query_status(port, status)) return -1;
    serial_detail::log_status(port, status);
    // The query clears the error state, so each error is returned once. The highest defined bit is
    // 0x8000, so these bits cannot be mistaken for the -1 of a failure.
    return static_cast<std::int32_t>(status.errors);
}

std::int32_t serial_purge(serial_port* port) {
    if (!usable(port)) return -1;
    backend::purge(port);
    return 0;
}

std::int32_t serial_write(serial_port* port, const void* bytes, std::int32_t count) {
    if (!usable(port)) return -1;
    // A null pointer is accepted only together with a count of 0.
    if (count < 0 || (count > 0 && bytes == nullptr)) return -1;
    std::int32_t written = 0;
    switch (backend::write(port, bytes, count, written)) {
        case backend::write_result::done: return written;
        case backend::write_result::timed_out: return 0;
        case backend::write_result::failed: break;
    }
    // Called for its log lines only; the write returns -1 whatever the report finds.
    serial_check_error(port);
    return -1;
}

std::int32_t serial_rx_count(serial_port* port) {
    if (!usable(port)) return -1;
    std::uint32_t in_bytes = 0;
    // This also clears the line errors without logging them, so a later serial_check_error no
    // longer shows those that came before this poll.
    if (!backend::query_in_queue(port, in_bytes)) return -1;
    return clamp_count(in_bytes);
}

std::int32_t serial_read(serial_port* port, void* buffer, std::int32_t count) {
    if (!usable(port)) return -1;
    // Tested before the buffer, so a count of 0 with a null buffer gives 0, not -1.
    if (count <= 0) return 0;
    if (buffer == nullptr) return -1;
    return backend::read(port, buffer, count);
}
