// The program's own files: read only when they are regular files, without
// ever blocking on a pipe or a device a user happened to name; replaced
// whole, so that a crash or a full disk never leaves half a file. Paths are
// UTF-8; one backend per OS.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What read_file found at a path.
enum class file_read {
    ok,           // the bytes hold the file (or its first max_bytes)
    absent,       // nothing there, or a path the system cannot name
    not_regular,  // a folder, a pipe, a device: not read
    cannot_read,  // a regular file that cannot be opened or read (rights, a lock)
    too_big,      // more than max_bytes with over_limit::refuse: nothing read
};

// What read_file does with a file longer than max_bytes.
enum class over_limit { refuse, cut };

constexpr std::uint64_t no_size_limit = std::numeric_limits<std::uint64_t>::max();

// Reads the regular file at `path` into `bytes` (emptied first). A file
// longer than max_bytes is refused, or with over_limit::cut read up to
// max_bytes. The file is shared for reading only while it is read.
file_read read_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                    std::uint64_t max_bytes = no_size_limit, over_limit rule = over_limit::refuse);

// Replaces the file at `path` with `bytes`: they go into a new file beside
// it, which is flushed to the disk and then put in its place in one step.
// false, with the old file unchanged and no new file left, when the folder
// cannot be written, the disk is full, or the path holds anything but a
// regular file. On POSIX a link to a regular file stays and its target is
// replaced.
bool replace_file(const std::string& path, std::string_view bytes);

}  // namespace platform
