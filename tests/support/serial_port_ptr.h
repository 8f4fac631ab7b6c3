// The tests' owner of a serial_port record: serial_free when it goes.
#pragma once

#include <memory>

#include "serial/Win_serial_api.h"

namespace test_support {

struct serial_port_deleter {
    void operator()(serial_port* port) const { serial_free(port); }
};
using serial_port_ptr = std::unique_ptr<serial_port, serial_port_deleter>;

}  // namespace test_support
