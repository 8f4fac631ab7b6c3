// The serial port link: one plain record per COM port and free functions on it.
#pragma once

#include <cstdint>

#ifdef _WIN32
// Only the types of the record: windows.h would spread its macros
// (PARITY_NONE, byte, ...) into every file of the engine.
#include <windef.h>
#include <minwinbase.h>
#endif

struct serial_port;

// Log sink: the record and a NUL-terminated text valid only during the call.
using serial_callback = std::int32_t (*)(serial_port* port, const char* text);

#ifdef _WIN32
using serial_handle = HANDLE;
#else
using serial_handle = std::intptr_t;  // the descriptor; never 0 while open
#endif

struct serial_port {
    std::uint32_t debug;
    serial_handle handle;  // 0 exactly while the port is closed
#ifdef _WIN32
    OVERLAPPED ov_write;
    OVERLAPPED ov_read;
    bool write_pending;  // a timed-out write that no purge or close has ended yet
#else
    struct line_counts {
        std::uint32_t brk, frame, overrun, parity, buf_overrun;
    };
    line_counts seen_counts;  // the driver's cumulative error counters at the last report
    bool has_counts;          // the driver keeps those counters (a pseudo-terminal does not)
    std::uint32_t quiet_since_ms;  // input last seen, or the line last polled for a hang-up
#endif
    std::uint32_t wait;
    std::uint32_t write_timeout;  // ms
    void* owner;
    serial_callback callback;
};

serial_port* serial_create();
void serial_free(serial_port* port);
void serial_set_callback(serial_port* port, serial_callback callback);
std::int32_t serial_log(serial_port* port, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The open port's handle (positive); -1 when it cannot be opened (the record
// stays closed); 0 for a null record.
std::intptr_t serial_open(serial_port* port, const char* name);
void serial_close(serial_port* port);
// 0 when the driver holds the rate, the byte size (kept for data_bits of 0
// or less) and the parity ('n', 'e' or 'o'), one stop bit, no flow control.
// -1 for a null or closed record, a rate outside the table, another parity
// letter, settings that cannot be read, or settings the driver refuses or
// does not keep (logged as "SetCommState Error" with the error report).
std::int32_t serial_setup(serial_port* port, std::int32_t baud_rate,
                          std::int32_t data_bits, char parity);
// The CE_* bits of the line errors since the last report, 0 for none, after
// logging them with the queue counts; -1 for a null or closed record or a
// driver that cannot be asked.
std::int32_t serial_check_error(serial_port* port);
// Drops both queues: 0; -1 for a null or closed record.
std::int32_t serial_purge(serial_port* port);
// Bytes written; 0 when the write did not complete within write_timeout
// (it stays queued until the next purge); -1 on failure.
std::int32_t serial_write(serial_port* port, const void* bytes, std::int32_t count);
// Bytes waiting to be read, without waiting; -1 for a null or closed record,
// a hung-up line or a driver that cannot be asked.
std::int32_t serial_rx_count(serial_port* port);
// Never waits: ask only for what serial_rx_count reported. Bytes read; 0 for
// a count of 0 or less; -1 for a null or closed record, a null buffer or a
// failed read.
std::int32_t serial_read(serial_port* port, void* buffer, std::int32_t count);
