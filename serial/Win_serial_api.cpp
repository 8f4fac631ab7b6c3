// Stub, replaced by the serial link.
#include "serial/Win_serial_api.h"
