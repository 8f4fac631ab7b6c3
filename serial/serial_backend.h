// Private interface between the OS-neutral serial logic and one OS backend.
#pragma once

#include <cstdint>

#include "serial/Win_serial_api.h"

namespace serial_backend {

enum class parity_mode { none, odd, even };

// An already checked line request: the baud rate is one of the table's.
struct line_request {
    std::uint32_t baud_rate;
    bool keep_byte_size;
    std::uint8_t byte_size;  // unchecked: the OS refuses what the port cannot do
    parity_mode parity;
};

enum class setup_result { done, unreadable, refused };

// Line error bits, with the values Windows gives them on every OS.
constexpr std::uint32_t ce_rxover = 0x0001;
constexpr std::uint32_t ce_overrun = 0x0002;
constexpr std::uint32_t ce_rxparity = 0x0004;
constexpr std::uint32_t ce_frame = 0x0008;
constexpr std::uint32_t ce_break = 0x0010;
constexpr std::uint32_t ce_txfull = 0x0100;
constexpr std::uint32_t ce_ioe = 0x0400;
constexpr std::uint32_t ce_mode = 0x8000;

struct port_status {
    std::uint32_t errors;
    std::uint32_t in_queue_bytes;
    std::uint32_t out_queue_bytes;
};

enum class write_result { done, timed_out, failed };

// In serial_create, after the common fields are set.
void init_record(serial_port* port);
// In serial_free, before the port is closed.
void release_record(serial_port* port);

// Opens the device exclusively; sets port->handle only on success and
// leaves nothing taken on failure. Expects a closed record.
bool open_port(serial_port* port, const char* name);
// Releases the handle without purging and sets port->handle to 0.
void close_port(serial_port* port);
// Aborts pending I/O and empties both queues.
void purge(serial_port* port);
setup_result setup_line(serial_port* port, const line_request& request);
// Fetches and clears the error state; false when the port cannot report it,
// also once it has hung up.
bool query_status(serial_port* port, port_status& status);
// The input queue's count alone, for the exchange's busy poll: the error
// state is cleared as by query_status, nothing else is asked. false once the
// port has hung up.
bool query_in_queue(serial_port* port, std::uint32_t& in_bytes);
// Waits at most port->write_timeout ms; written is set when done.
write_result write(serial_port* port, const void* bytes, std::int32_t count,
                   std::int32_t& written);
// Only bytes already waiting; bytes read, or -1.
std::int32_t read(serial_port* port, void* buffer, std::int32_t count);

}  // namespace serial_backend

namespace serial_detail {

// The error report's texts for one status, in their fixed order.
void log_status(serial_port* port, const serial_backend::port_status& status);

}  // namespace serial_detail
