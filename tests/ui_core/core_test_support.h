// What the window-core tests share: image bytes, the simulated adapter's
// frames of one command, the last line of a memo, and a file that cannot
// be read.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace core_test {

// size bytes of a fixed pattern.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// How many frames of the trace are the command `word`, with or without arguments.
inline int frames_starting_with(const std::vector<std::string>& trace, const std::string& word) {
    int count = 0;
    for (const std::string& frame : trace)
        if (frame.rfind(word + " ", 0) == 0 || frame == word) ++count;
    return count;
}

inline std::string last_line(const std::string& memo) {
    const std::size_t nl = memo.rfind('\n');
    return nl == std::string::npos ? memo : memo.substr(nl + 1);
}

// Makes the regular file at path one that exists and cannot be read, for
// whoever runs the test: root reads every file it may, but not a bus's
// write-only event attribute. false when no such file can be made here.
inline bool make_unreadable(const std::string& path) {
    if (geteuid() != 0) return chmod(path.c_str(), 0) == 0 && access(path.c_str(), R_OK) != 0;
    const char* write_only = "/sys/bus/platform/uevent";
    if (std::ifstream(write_only)) return false;
    return unlink(path.c_str()) == 0 && symlink(write_only, path.c_str()) == 0;
}

}  // namespace core_test
