// Win32 backend of the serial link: an overlapped COM port handle.
#include <windows.h>

#include <cstring>

#include "serial/serial_backend.h"
#include "serial/serial_device_path.h"

namespace serial_backend {

namespace {

constexpr DWORD queue_bytes = 8192;
constexpr DWORD purge_all = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// A read of bytes known to be waiting that the driver still queues ends within this.
constexpr DWORD pending_read_wait_ms = 20;
constexpr std::size_t path_bytes = MAX_PATH;

// Ends a timed-out write once the driver has finished or aborted it, so that
// ov_write may be used again; waits at most wait_ms.
void settle_pending_write(serial_port* port, DWORD wait_ms) {
    if (!port->write_pending) return;
    OVERLAPPED& ov = port->ov_write;
    if (!HasOverlappedIoCompleted(&ov)) {
        if (ov.hEvent == nullptr || WaitForSingleObject(ov.hEvent, wait_ms) != WAIT_OBJECT_0) {
            return;
        }
    }
    DWORD ignored = 0;
    GetOverlappedResult(port->handle, &ov, &ignored, FALSE);
    port->write_pending = false;
}

HANDLE new_event() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

void init_record(serial_port* port) {
    std::memset(&port->ov_read, 0, sizeof port->ov_read);
    std::memset(&port->ov_write, 0, sizeof port->ov_write);
    port->ov_read.hEvent = new_event();
    port->ov_write.hEvent = new_event();
    port->write_pending = false;
}

void release_record(serial_port* port) {
    if (port->ov_read.hEvent != nullptr) CloseHandle(port->ov_read.hEvent);
    if (port->ov_write.hEvent != nullptr) CloseHandle(port->ov_write.hEvent);
    port->ov_read.hEvent = nullptr;
    port->ov_write.hEvent = nullptr;
}

bool open_port(serial_port* port, const char* name) {
    char path[path_bytes];
    if (!win32_device_path(name, path, sizeof path)) return false;
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    SetupComm(handle, queue_bytes, queue_bytes);
    // Wine needs these: without them a read of bytes already waiting may go
    // pending instead of returning them.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(handle, &timeouts);
    port->handle = handle;
    port->write_pending = false;
    return true;
}

// The events outlive the handle, so a write still in flight is ended first:
// its completion must not signal an event that is gone.
void close_port(serial_port* port) {
    settle_pending_write(port, 0);
    if (port->write_pending) {
        CancelIoEx(port->handle, &port->ov_write);
        settle_pending_write(port, port->write_timeout);
    }
    CloseHandle(port->handle);
    port->handle = nullptr;
    port->write_pending = false;
}

void purge(serial_port* port) {
    PurgeComm(port->handle, purge_all);
    settle_pending_write(port, port->write_timeout);
}

setup_result setup_line(serial_port* port, const line_request& request) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port->handle, &dcb)) return setup_result::unreadable;
    dcb.BaudRate = request.baud_rate;
    if (!request.keep_byte_size) dcb.ByteSize = request.byte_size;
    switch (request.parity) {
        case parity_mode::none: dcb.Parity = NOPARITY; break;
        case parity_mode::odd: dcb.Parity = ODDPARITY; break;
        case parity_mode::even: dcb.Parity = EVENPARITY; break;
    }
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    return SetCommState(port->handle, &dcb) ? setup_result::done : setup_result::refused;
}

bool query_status(serial_port* port, port_status& status) {
    DWORD errors = 0;
    COMSTAT comstat;
    std::memset(&comstat, 0, sizeof comstat);
    if (!ClearCommError(port->handle, &errors, &comstat)) return false;
    status.errors = errors;
    status.in_queue_bytes = comstat.cbInQue;
    status.out_queue_bytes = comstat.cbOutQue;
    return true;
}

bool query_in_queue(serial_port* port, std::uint32_t& in_bytes) {
    port_status status{};
    if (!query_status(port, status)) return false;
    in_bytes = status.in_queue_bytes;
    return true;
}

write_result write(serial_port* port, const void* bytes, std::int32_t count,
                   std::int32_t& written) {
    // A caller that did not purge after a time-out waits for that write to end.
    settle_pending_write(port, port->write_timeout);
    if (port->write_pending) return write_result::timed_out;

    OVERLAPPED& ov = port->ov_write;
    DWORD done = 0;
    if (WriteFile(port->handle, bytes, static_cast<DWORD>(count), nullptr, &ov)) {
        if (!GetOverlappedResult(port->handle, &ov, &done, FALSE)) return write_result::failed;
        written = static_cast<std::int32_t>(done);
        return write_result::done;
    }
    if (GetLastError() != ERROR_IO_PENDING) return write_result::failed;

    port->write_pending = true;
    const DWORD waited = WaitForSingleObject(ov.hEvent, port->write_timeout);
    if (waited == WAIT_TIMEOUT) return write_result::timed_out;
    if (waited != WAIT_OBJECT_0) return write_result::failed;
    port->write_pending = false;
    if (!GetOverlappedResult(port->handle, &ov, &done, port->wait)) return write_result::failed;
    written = static_cast<std::int32_t>(done);
    return write_result::done;
}

std::int32_t read(serial_port* port, void* buffer, std::int32_t count) {
    OVERLAPPED& ov = port->ov_read;
    DWORD done = 0;
    if (ReadFile(port->handle, buffer, static_cast<DWORD>(count), nullptr, &ov)) {
        if (!GetOverlappedResult(port->handle, &ov, &done, FALSE)) return -1;
        return static_cast<std::int32_t>(done);
    }
    if (GetLastError() != ERROR_IO_PENDING) return -1;
    if (ov.hEvent != nullptr && WaitForSingleObject(ov.hEvent, pending_read_wait_ms) == WAIT_OBJECT_0 &&
        GetOverlappedResult(port->handle, &ov, &done, FALSE)) {
        return static_cast<std::int32_t>(done);
    }
    // A read left in flight would fill the caller's buffer after we return.
    CancelIoEx(port->handle, &ov);
    if (GetOverlappedResult(port->handle, &ov, &done, TRUE) && done > 0) {
        return static_cast<std::int32_t>(done);
    }
    return -1;
}

}  // namespace serial_backend
