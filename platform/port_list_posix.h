// The Linux half of the port list that is no OS call: the split of the
// ZAZUZAD_PORTS value.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The paths of a colon-separated list, in order; empty items (a leading,
// doubled or trailing colon) are skipped. Each path is kept whole, however
// long: the port list drops the names that cannot be opened.
std::vector<std::string> split_port_paths(const std::string& value);

}  // namespace platform
