// Stub, replaced by the POSIX backend.
#include "serial/Win_serial_api.h"
serial_port* serial_create() { return nullptr; }
void serial_free(serial_port*) {}
void serial_set_callback(serial_port*, serial_callback) {}
std::int32_t serial_log(serial_port*, const char*, ...) { return 0; }
std::intptr_t serial_open(serial_port*, const char*) { return -1; }
void serial_close(serial_port*) {}
std::int32_t serial_setup(serial_port*, std::int32_t, std::int32_t, char) { return -1; }
std::int32_t serial_check_error(serial_port*) { return -1; }
std::int32_t serial_purge(serial_port*) { return -1; }
std::int32_t serial_write(serial_port*, const void*, std::int32_t) { return -1; }
std::int32_t serial_rx_count(serial_port*) { return -1; }
std::int32_t serial_read(serial_port*, void*, std::int32_t) { return -1; }
