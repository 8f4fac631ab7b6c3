// Thread life, the synchronous window reports, the INI file, folders and the port list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder.h"
#include "platform/gui_dispatch.h"
#include "platform/ini_file.h"
#include "platform/memory_stream.h"
#include "platform/port_list.h"
#include "platform/port_list_posix.h"
#include "platform/thread.h"
#include "platform/window.h"

using namespace std::chrono_literals;

namespace {

// The thread that runs the test plays the GUI thread: queued calls run only while it pumps gui.
// Each test gets a fresh queue.
struct dispatcher_fixture : ::testing::Test {
    platform::queue_dispatcher gui;
    void SetUp() override { platform::install_gui_dispatcher(&gui); }
    // The installed pointer is cleared while gui still exists, since the member is destroyed only
    // after TearDown.
    void TearDown() override { platform::install_gui_dispatcher(nullptr); }
};

// Records what happened in the body. The plain fields are written by the worker, so a test may
// read them only in the completion handler or after WaitFor.
struct probe_thread : platform::TThread {
    explicit probe_thread(std::atomic<int>* destroyed) : TThread(true), destroyed_(destroyed) {}
    // The count lives in the test and not in the object, because with FreeOnTerminate the object
    // may be gone when the test looks.
    ~probe_thread() override { ++*destroyed_; }
    void Execute() override {
        body_thread = std::this_thread::get_id();
        saw_stop = Terminated();
        ++runs;
    }
    std::atomic<int>* destroyed_;
    std::thread::id body_thread;
    bool saw_stop = false;
    int runs = 0;
};

}  // namespace

using thread_life = dispatcher_fixture;

// Resume starts the body, the worker hands OnTerminate to the queue, and the handler runs inside
// pump_until on this thread. Only after it returns may the object be deleted.
TEST_F(thread_life, completion_runs_in_gui_thread_then_object_frees_itself) {
    std::atomic<int> destroyed{0};
    auto* t = new probe_thread(&destroyed);
    std::thread::id handler_thread;
    // Starts at -1, so a handler that was not called can't be mistaken for one that saw 0 runs.
    int runs_seen = -1;
    bool done = false;
    // Both settings are made before Resume; afterwards the thread may end and delete itself, so t
    // must not be touched again.
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](platform::TThread* sender) {
        handler_thread = std::this_thread::get_id();
        runs_seen = static_cast<probe_thread*>(sender)->runs;
        EXPECT_EQ(destroyed.load(), 0);  // the worker waits for the handler
        done = true;
    };
    t->Resume();
    ASSERT_TRUE(gui.pump_until([&] { return done; }, 5s));
    EXPECT_EQ(handler_thread, std::this_thread::get_id());
    EXPECT_EQ(runs_seen, 1);
    // Deletion follows the handler at some later moment, so it is polled for: at most 500 steps of
    // 1 ms, about half a second.
    for (int i = 0; i < 500 && destroyed.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(thread_life, stop_request_raised_before_resume_is_seen_by_the_body) {
    std::atomic<int> destroyed{0};
    probe_thread t(&destroyed);
    // Raised before the thread starts, so the body must find the flag already set at its first
    // look. This shows that starting does not reset it.
    t.Terminate();
    t.Resume();
    t.Resume();  // a second start does nothing
    t.WaitFor();  // no completion handler, so nothing needs the GUI thread
    // A second run would make this 2.
    EXPECT_EQ(t.runs, 1);
    EXPECT_TRUE(t.saw_stop);
    EXPECT_TRUE(t.Terminated());
    EXPECT_NE(t.body_thread, std::this_thread::get_id());
}

using window_reports = dispatcher_fixture;

// The worker sends while this thread holds back from pumping, so the send can't finish until
// pump_until lets the receiver run.
TEST_F(window_reports, send_blocks_until_the_receiver_in_gui_thread_returns) {
    std::thread::id receiver_thread;
    std::string got;
    const platform::window_handle w = platform::register_window([&](const platform::copy_data_struct& d) {
        receiver_thread = std::this_thread::get_id();
        // The length comes from cbData and not from a terminator: the array holds four bytes,
        // cbData says 3, and got becomes "abc".
        got.assign(static_cast<const char*>(d.lpData), d.cbData);
    });
    std::atomic<bool> sent{false};
    bool delivered = false;
    std::thread worker([&] {
        const char text[] = "abc";
        platform::copy_data_struct d;
        d.cbData = 3;
        d.lpData = text;
        // delivered needs no atomic: it is written before sent is set, and the test reads it after
        // join.
        delivered = platform::send_copy_data(w, d);
        sent = true;
    });
    // Gives the worker time to enter the send, so that the next check looks at a blocked call.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sent.load());  // nobody pumped the GUI thread yet
    ASSERT_TRUE(gui.pump_until([&] { return sent.load(); }, 5s));
    worker.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(receiver_thread, std::this_thread::get_id());
    platform::unregister_window(w);
}

TEST_F(window_reports, send_to_a_window_that_is_gone_fails_quietly) {
    int calls = 0;
    const platform::window_handle w = platform::register_window([&](const platform::copy_data_struct&) { ++calls; });
    platform::unregister_window(w);
    bool delivered = true;
    // The handle was already unregistered, so the call must come back with false and leave the
    // receiver alone.
    std::thread worker([&] { delivered = platform::send_copy_data(w, {}); });
    // The condition is always false, so this pumps for the full 30 ms and serves the worker if its
    // send needs the GUI thread.
    gui.pump_until([] { return false; }, 30ms);
    worker.join();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(calls, 0);
    // Zero is refused as a handle too, here straight from the test thread.
    EXPECT_FALSE(platform::send_copy_data(0, {}));
}

TEST_F(window_reports, shut_down_dispatcher_refuses_instead_of_blocking) {
    int calls = 0;
    const platform::window_handle w = platform::register_window([&](const platform::copy_data_struct&) { ++calls; });
    // The dispatcher stays installed but takes no more calls. The window is still registered, so
    // the refusal comes from the queue and not from a missing receiver.
    gui.shut_down();
    bool delivered = true;
    std::thread worker([&] { delivered = platform::send_copy_data(w, {}); });
    worker.join();  // returns without any pumping
    EXPECT_FALSE(delivered);
    EXPECT_EQ(calls, 0);
    platform::unregister_window(w);
}

// Uses a queue of its own, called directly and not installed. The exception must surface in the
// pumping thread while run_sync returns normally in the caller; if it left the caller's thread
// function, std::terminate would end the whole test program.
TEST(queue_dispatcher, a_call_that_throws_still_releases_its_caller) {
    platform::queue_dispatcher gui;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        gui.run_sync([] { throw std::runtime_error("handler failed"); });
        returned = true;
    });
    bool thrown = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The caller may not have queued its call during the first 10 ms, so pumping is repeated until
    // the exception arrives or five seconds are over.
    while (!thrown && std::chrono::steady_clock::now() < deadline) {
        try {
            gui.pump_until([] { return false; }, 10ms);
        } catch (const std::runtime_error&) {
            thrown = true;  // reaches the pumping thread, as in an event loop
        }
    }
    caller.join();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(returned.load());
}

namespace {

// Counts the calls queued, so a test knows when its callers are waiting.
class counting_dispatcher : public platform::queue_dispatcher {
public:
    // Atomic because the callers' threads cause the increments while the test thread polls it.
    std::atomic<int> queued{0};

protected:
    void on_queued() override { ++queued; }
};

}  // namespace

// Three callers wait in run_sync and nobody pumps. Deleting the dispatcher must wake them with
// false and let them out before its memory goes.
TEST(queue_dispatcher, destruction_refuses_waiting_callers_and_waits_for_them_to_leave) {
    auto* gui = new counting_dispatcher;
    std::atomic<int> refused{0};
    int ran = 0;
    std::thread callers[3];
    for (auto& t : callers) {
        t = std::thread([&] {
            // A false result counts as a refusal. ran is a plain int because no queued call may
            // run at all; the final check expects 0.
            if (!gui->run_sync([&] { ++ran; })) ++refused;
        });
    }
    // All of them inside run_sync: a late starter would call a deleted one.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (gui->queued.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gui->queued.load(), 3);
    // The destructor has to wait here, since the three callers still use the object's members on
    // their way out.
    delete gui;
    for (auto& t : callers) t.join();
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(ran, 0);
}

namespace {

// The process id at the end keeps test programs running at the same time out of each other's
// files.
std::string temp_path(const char* name) {
    return ::testing::TempDir() + name + std::to_string(::getpid());
}

// Binary mode keeps CR LF as it is in the file, so the tests compare exact bytes. A file that
// can't be opened gives an empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ini_file, missing_file_gives_default_and_write_creates_it) {
    const std::string path = temp_path("config_missing.ini");
    // A file left by an earlier run with the same process id would spoil the missing-file case.
    std::remove(path.c_str());
    platform::ini_file ini(path);
    EXPECT_EQ(ini.read_string("File", "ImageName", "dflt"), "dflt");
    ASSERT_TRUE(ini.write_string("File", "ImageName", "/tmp/a b.bin"));
    // The default differs from the one above, so the value can only come from what was written.
    EXPECT_EQ(ini.read_string("File", "ImageName", ""), "/tmp/a b.bin");
    EXPECT_EQ(file_text(path), "[File]\r\nImageName=/tmp/a b.bin\r\n");
    std::remove(path.c_str());
}

TEST(ini_file, write_keeps_other_sections_and_keys) {
    const std::string path = temp_path("config_keep.ini");
    {
        // The inner block closes the stream, so the bytes are in the file before ini_file reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out << "; note\r\n[Other]\r\nImageName=x\r\n[file]\r\nA=1\r\nimagename=old\r\nB=2\r\n";
    }
    platform::ini_file ini(path);
    EXPECT_EQ(ini.read_string("File", "ImageName", ""), "old");  // names compare without case
    // Only the key inside [file] may change. Its line keeps its place between A and B but takes
    // the caller's spelling ImageName, while the section header stays in lower case and the same
    // key under [Other] keeps x.
    ASSERT_TRUE(ini.write_string("File", "ImageName", "new"));
    EXPECT_EQ(file_text(path),
              "; note\r\n[Other]\r\nImageName=x\r\n[file]\r\nA=1\r\nImageName=new\r\nB=2\r\n");
    std::remove(path.c_str());
}

TEST(ini_file, unwritable_path_reports_failure) {
    platform::ini_file ini("/nonexistent-dir-zz/config.ini");
    EXPECT_FALSE(ini.write_string("File", "ImageName", "x"));
}

TEST(memory_stream, loads_whole_file_and_fails_cleanly) {
    const std::string path = temp_path("image.bin");
    {
        std::ofstream out(path, std::ios::binary);
        // The length is given because the first byte is zero; without it the string would be
        // empty.
        out << std::string("\x00\x01\xff", 3);
    }
    platform::memory_stream s;
    ASSERT_TRUE(s.load_from_file(path));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s.memory()[2], 0xff);
    // A failed load also drops the three bytes of the earlier one, hence size 0 below.
    EXPECT_FALSE(s.load_from_file(path + ".missing"));
    EXPECT_EQ(s.size(), 0);
    std::remove(path.c_str());
}

TEST(folder, plain_sub_folders_keep_out_files_links_and_hidden_entries) {
    const std::string root = temp_path("folders");
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    for (const char* name : {"/real", "/.hidden", "/second"})
        ASSERT_EQ(::mkdir((root + name).c_str(), 0755), 0);
    { std::ofstream(root + "/plain-file") << "x"; }
    // The link points to a real folder, so a check that followed links would list it.
    ASSERT_EQ(::symlink((root + "/real").c_str(), (root + "/linked").c_str()), 0);
    std::vector<std::string> names = platform::plain_sub_folders(root);
    // A directory is read in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"real", "second"}));
    EXPECT_TRUE(platform::plain_sub_folders(root + "/missing").empty());

    EXPECT_TRUE(platform::is_file(root + "/plain-file"));
    EXPECT_FALSE(platform::is_file(root + "/real"));
    EXPECT_FALSE(platform::is_file(root + "/missing"));
    // The path exists but is a device: only a regular file counts.
    EXPECT_FALSE(platform::is_file("/dev/null"));
    for (const char* name : {"/linked", "/plain-file"}) std::remove((root + name).c_str());
    // rmdir takes only empty folders, so the files and links go first and the root, the row "",
    // comes last.
    for (const char* name : {"/real", "/.hidden", "/second", ""}) ::rmdir((root + name).c_str());
}

// Empty pieces between colons are dropped and the rest is kept unchanged: ":/tmp/sim-a:::" gives
// just "/tmp/sim-a", while " a b " keeps its blanks.
TEST(port_list, zazuzad_ports_is_split_at_every_colon) {
    // 5 + 130 = 135 characters, past the 127 that the row speaks of.
    const std::string long_name = "/tmp/" + std::string(130, 'p');
    const struct {
        const char* name;
        std::string value;
        std::vector<std::string> paths;
    } rows[] = {
        {"empty value", "", {}},
        {"one path", "/dev/pts/7", {"/dev/pts/7"}},
        {"two colons in a row", "a::b", {"a", "b"}},
        {"trailing colon", "/tmp/sim-a:", {"/tmp/sim-a"}},
        {"leading colon and only colons", ":/tmp/sim-a:::", {"/tmp/sim-a"}},
        {"blanks belong to the path", " a b :c", {" a b ", "c"}},
        {"name over 127 characters kept whole", "a:" + long_name + ":b", {"a", long_name, "b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(platform::split_port_paths(r.value), r.paths);
    }
}

TEST(port_list, ends_with_the_paths_of_zazuzad_ports) {
    const char* old = std::getenv("ZAZUZAD_PORTS");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = old ? old : "";
    ASSERT_EQ(setenv("ZAZUZAD_PORTS", "/tmp/zazuzad-sim-x::/tmp/zazuzad-sim-y:", 1), 0);
    const std::vector<std::string> names = platform::serial_port_names();
    // The variable is restored before the checks, so a failing one can't leave the test value
    // behind. A variable that was unset is removed again and not left empty.
    if (old)
        setenv("ZAZUZAD_PORTS", kept.c_str(), 1);
    else
        unsetenv("ZAZUZAD_PORTS");
    // Guards end() - 2 below. Serial ports of the host may come first in the list, so only its
    // last two entries are compared.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"/tmp/zazuzad-sim-x", "/tmp/zazuzad-sim-y"}));
}
