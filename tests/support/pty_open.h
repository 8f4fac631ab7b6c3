// Opening a pseudo-terminal for the tests and benchmarks: the master, its
// slave, and the slave's path for the port under test.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace test_support {

struct pty_ends {
    int master = -1;
    int slave = -1;
    std::string slave_path;
};

struct pty_options {
    bool master_non_blocking = true;
    bool slave_non_blocking = false;
    bool raw = false;  // cfmakeraw on both ends
};

inline void close_pty(pty_ends& ends) {
    if (ends.master >= 0) ::close(ends.master);
    if (ends.slave >= 0) ::close(ends.slave);
    ends = pty_ends{};
}

// A master, granted and unlocked, and its slave, both close-on-exec. The test
// side keeps the slave open so that the tty outlives the port under test
// opening and closing it. false, with nothing left open, on failure.
inline bool open_pty(pty_ends& ends, const pty_options& options = {}) {
    ends = pty_ends{};
    ends.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | (options.master_non_blocking ? O_NONBLOCK : 0));
    char name[128] = {};
    if (ends.master < 0 || grantpt(ends.master) != 0 || unlockpt(ends.master) != 0 ||
        ptsname_r(ends.master, name, sizeof name) != 0) {
        close_pty(ends);
        return false;
    }
    ends.slave_path = name;
    ends.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | (options.slave_non_blocking ? O_NONBLOCK : 0));
    if (ends.slave < 0) {
        close_pty(ends);
        return false;
    }
    if (!options.raw) return true;
    for (const int fd : {ends.master, ends.slave}) {
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) continue;
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return true;
}

}  // namespace test_support
