// The file boundary on Linux: what is read (regular files only, without
// blocking on a FIFO), how much, and a replace that never leaves half a
// file; with the Korean names of the path table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder.h"
#include "platform/memory_stream.h"
#include "tests/support/path_names.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::file_read;

using test_support::temp_folder;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A special file of the test's own: a Unix socket's name in the folder.
// Writes are never aimed at the system's devices, so that a fault cannot
// replace one.
bool make_socket_file(const std::string& path) {
    // Zeroed, so the copied path ends in a NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path would leave no room for that NUL, so it is refused too.
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // bind creates the name in the folder, and the name stays there after the descriptor is
    // closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Runs f on a thread of its own; a call still blocked after the wait is
// set free by opening the FIFO's other end, and reported as blocking.
template <typename F>
bool returns_without_blocking(const std::string& fifo, F f) {
    // f runs on its own thread and may write to the caller's variables by reference, so this
    // function must not return before the call has ended.
    auto call = std::async(std::launch::async, f);
    if (call.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    // A non-blocking open for writing succeeds when a reader is waiting in its own open, and this
    // wakes it. With no reader it fails, which means the blocked call is a writer, and the open
    // for reading below frees that one.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    const int reader = writer < 0 ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // The descriptors stay open until the call has ended; closed earlier, they could leave it
    // blocked again.
    call.wait();
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
    return false;
}

TEST(read_file, reads_regular_files_only) {
    temp_folder folder;
    // The length is given because the bytes start with a NUL, at which a plain C string would end.
    folder.write("image.bin", std::string("\x00\x01\xff", 3));
    folder.write("empty.bin", "");
    ASSERT_EQ(::mkdir(folder.path("a folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(folder.path("image.bin").c_str(), folder.path("link").c_str()), 0);
    // A path that goes on below a regular file counts as absent, not as a read error. /dev/zero
    // has no end, so it must be refused by its type before anything is read to the end.
    const struct {
        const char* name;
        std::string path;
        file_read result;
        std::string bytes;
    } rows[] = {
        {"regular file", folder.path("image.bin"), file_read::ok, std::string("\x00\x01\xff", 3)},
        {"empty file", folder.path("empty.bin"), file_read::ok, ""},
        {"link to a file", folder.path("link"), file_read::ok, std::string("\x00\x01\xff", 3)},
        {"nothing there", folder.path("missing.bin"), file_read::absent, ""},
        {"under a file", folder.path("image.bin/x"), file_read::absent, ""},
        {"folder", folder.path("a folder"), file_read::not_regular, ""},
        {"fifo without a writer", folder.path("fifo"), file_read::not_regular, ""},
        {"character device", "/dev/zero", file_read::not_regular, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Old content in the vector shows that a failed read empties it and does not leave the
        // caller with stale bytes.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        file_read result = file_read::ok;
        ASSERT_TRUE(returns_without_blocking(folder.path("fifo"),
                                             [&] { result = platform::read_file(row.path, bytes); }));
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(text_of(bytes), row.bytes);
    }
}

TEST(read_file, a_file_over_the_limit_is_refused_or_cut) {
    temp_folder folder;
    folder.write("ten.bin", "0123456789");
    std::vector<std::uint8_t> bytes;
    // The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9, and the refused read
    // hands out no partial data.
    EXPECT_EQ(platform::read_file(folder.path("ten.bin"), bytes, 9), file_read::too_big);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::read_file(folder.path("ten.bin"), bytes, 10), file_read::ok);
    EXPECT_EQ(text_of(bytes), "0123456789");
    EXPECT_EQ(platform::read_file(folder.path("ten.bin"), bytes, 4, platform::over_limit::cut), file_read::ok);
    EXPECT_EQ(text_of(bytes), "0123");
    // A limit of 0 with cut is a successful read of nothing, not an error.
    EXPECT_EQ(platform::read_file(folder.path("ten.bin"), bytes, 0, platform::over_limit::cut), file_read::ok);
    EXPECT_TRUE(bytes.empty());
}

TEST(read_file, an_unreadable_file_is_told_apart_from_a_missing_one) {
    temp_folder folder;
    folder.write("locked.bin", "data");
    std::string path = folder.path("locked.bin");
    // Root is not held back by permission bits, so chmod 0 would not make the file unreadable for
    // it.
    if (::geteuid() == 0) {
        // Root reads every file it may, but not a bus's write-only attribute.
        path = "/sys/bus/platform/uevent";
        if (::access(path.c_str(), F_OK) != 0) GTEST_SKIP() << "no unreadable file can be made here";
    } else {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    }
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(platform::read_file(path, bytes), file_read::cannot_read);
    platform::memory_stream stream;
    // The stream reports the same failure as a plain false.
    EXPECT_FALSE(stream.load_from_file(path));
}

TEST(replace_file, creates_and_replaces_keeping_the_mode_and_links) {
    temp_folder folder;
    ASSERT_TRUE(platform::replace_file(folder.path("config.ini"), "first"));
    EXPECT_EQ(folder.read("config.ini"), "first");
    // The mode is set by hand so that the check below can tell a kept mode from the one a newly
    // created file gets.
    ASSERT_EQ(::chmod(folder.path("config.ini").c_str(), 0640), 0);
    ASSERT_TRUE(platform::replace_file(folder.path("config.ini"), "second, longer"));
    EXPECT_EQ(folder.read("config.ini"), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(folder.path("config.ini").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Through a link the target is replaced and the link stays.
    ASSERT_EQ(::symlink(folder.path("config.ini").c_str(), folder.path("linked.ini").c_str()), 0);
    ASSERT_TRUE(platform::replace_file(folder.path("linked.ini"), "third"));
    EXPECT_EQ(folder.read("config.ini"), "third");
    // lstat looks at the link itself; stat would follow it and report the regular file.
    ASSERT_EQ(::lstat(folder.path("linked.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // No temporary file is left beside the two names.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"config.ini", "linked.ini"}));
}

TEST(replace_file, refuses_what_is_no_regular_file_and_never_blocks) {
    temp_folder folder;
    ASSERT_EQ(::mkdir(folder.path("a folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(make_socket_file(folder.path("socket")));
    const struct {
        const char* name;
        std::string path;
    } rows[] = {
        {"folder", folder.path("a folder")},
        {"fifo", folder.path("fifo")},
        {"socket", folder.path("socket")},
        {"missing folder", folder.path("missing/config.ini")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as true, so the check below passes only if the call really returned false.
        bool replaced = true;
        // The FIFO is the one thing here that could block an open, so its path is handed over in
        // every row to free a stuck call.
        ASSERT_TRUE(returns_without_blocking(folder.path("fifo"),
                                             [&] { replaced = platform::replace_file(row.path, "x"); }));
        EXPECT_FALSE(replaced);
    }
    struct stat st {};
    // The refusal must also leave the target as it was: a new file renamed over the FIFO would
    // show up here as a regular file.
    ASSERT_EQ(::stat(folder.path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // No temporary file remains, and the missing folder has not been created.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a folder", "fifo", "socket"}));
}

// The process may write only a few bytes into any file: as on a full disk,
// the write fails part way.
class file_size_limit {
public:
    // The limit holds for the whole process, so an object of this class should live just as long
    // as the write under test.
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write over the limit fail with
        // an error that the code under test can handle.
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so the destructor could not restore it.
        small.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    // Tells whether the limit took effect; without it the write would succeed and the test would
    // prove nothing.
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
    bool set_ = false;
};

TEST(replace_file, a_write_that_fails_part_way_leaves_the_old_file_whole) {
    temp_folder folder;
    const std::string old_text = "[File]\r\nImageName=/old/image.bin\r\n";
    folder.write("config.ini", old_text);
    bool replaced = true;
    {
        // 16 bytes is less than both the old text and the 4096 new bytes. The inner scope lifts
        // the limit before the file is checked and the folder is cleaned up.
        file_size_limit limit(16);
        ASSERT_TRUE(limit.set());
        replaced = platform::replace_file(folder.path("config.ini"), std::string(4096, 'x'));
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(folder.read("config.ini"), old_text);
    // The partly written data must not stay behind under another name.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"config.ini"});
}

TEST(korean_paths, files_and_module_folders_by_their_names) {
    for (const test_support::path_name_case& row : test_support::korean_path_cases()) {
        SCOPED_TRACE(row.name);
        temp_folder root;
        std::string folder = root.path();
        std::size_t start = 0;
        // mkdir makes one level at a time, so the path grows by one part in each turn: "a/b" makes
        // "a" and then "a/b".
        for (;;) {
            const std::size_t slash = row.folder.find('/', start);
            // At the last part slash is npos, and substr then takes the whole path.
            folder = root.path(row.folder.substr(0, slash)) + "/";
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // Checks the table itself: this row is of use only while its full path really is longer
        // than 300 characters.
        if (row.name == std::string("over_300_characters")) {
            ASSERT_GT(test_support::characters(folder + row.file), 300u);
        }
        const std::string file = folder + row.file;
        ASSERT_TRUE(platform::replace_file(file, "image bytes"));
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(platform::read_file(file, bytes), file_read::ok);
        EXPECT_EQ(text_of(bytes), "image bytes");
        EXPECT_TRUE(platform::is_file(file));
        ASSERT_EQ(::mkdir((folder + row.module).c_str(), 0700), 0);
        // The file written above lies in the same folder, so the result also shows that files are
        // not listed as sub-folders.
        EXPECT_EQ(platform::plain_sub_folders(folder), std::vector<std::string>{row.module});
    }
}

}  // namespace
