// Stub, replaced by the number texts.
#include "adapter/qz_text.h"
std::string int_to_hex(std::uint32_t, int) { return {}; }
std::int32_t str_to_int_def(const std::string&, std::int32_t def) { return def; }
int hex_to_bin(const char*, std::uint8_t*, int) { return 0; }
