// The serial ports this machine has, by the names the serial link opens.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Linux: the /dev paths of /sys/class/tty entries backed by a device, then
// every path of the ZAZUZAD_PORTS variable (colon-separated). Windows: the
// data of every value under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM. Unsorted;
// empty when nothing is found.
std::vector<std::string> serial_port_names();

}  // namespace platform
