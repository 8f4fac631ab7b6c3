// Files on POSIX: stat before and fstat after an O_NONBLOCK open keep
// pipes and devices out without blocking; a replace is a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_system.h"

namespace platform {

namespace {

class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }
    // The close's own result: a write may fail only there (NFS, quotas).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder part of a path, for the directory sync after a rename.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `target` that nobody else opened; -1 when none can be made.
int create_beside(const std::string& target, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

file_read read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes,
                    over_limit rule) {
    bytes.clear();
    struct stat st {};
    // Looked at before it is opened: opening some devices already acts.
    if (::stat(path.c_str(), &st) != 0) return file_read::absent;
    if (!S_ISREG(st.st_mode)) return file_read::not_regular;
    // O_NONBLOCK: whatever was swapped in since the stat, a FIFO without a
    // writer must not hold the open.
    descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return file_read::cannot_read;
    if (::fstat(fd.get(), &st) != 0) return file_read::cannot_read;
    if (!S_ISREG(st.st_mode)) return file_read::not_regular;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes && rule == over_limit::refuse) return file_read::too_big;
    const std::uint64_t wanted = std::min(size, max_bytes);
    if (wanted > static_cast<std::uint64_t>(SSIZE_MAX)) return file_read::too_big;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(wanted));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return file_read::cannot_read;
        }
        if (n == 0) break;  // shorter now than it was at the fstat
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    bytes = std::move(out);
    return file_read::ok;
}

bool replace_file(const std::string& path, std::string_view bytes) {
    std::string target = path;
    struct stat st {};
    bool existed = false;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        existed = true;
        // The rename goes to the link's target, so that the link stays.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temp;
    descriptor fd(create_beside(target, &temp));
    if (fd.get() < 0) return false;
    const bool written = (!existed || ::fchmod(fd.get(), st.st_mode & 07777) == 0) &&
                         write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    descriptor folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
}

}  // namespace platform
