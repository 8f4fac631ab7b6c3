// Names compared without regard to case (port names, module names, the
// sections and keys of config.ini): ASCII letters fold, every other byte,
// UTF-8 included, stays as it is, so no locale decides an order.
#pragma once

#include <string_view>

namespace platform {

// c with A-Z folded to a-z.
char ascii_lower(char c);

// Below 0, 0 or above 0 as a comes before, equals or comes after b: byte by
// byte as unsigned values after ascii_lower, a name before its extensions.
int compare_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace platform
