// The module folder's needs from the file system: its plain sub-folders and
// whether a path is a file. Paths and names are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Names of the entries of `folder` that are folders of their own: no link,
// no hidden entry, not "." or "..". Unsorted; empty when the folder cannot
// be read.
std::vector<std::string> plain_sub_folders(const std::string& folder);

// true when `path` is a regular file (a link is followed); false for a
// folder, a device or nothing.
bool is_file(const std::string& path);

}  // namespace platform
