// The engine on Windows: the Win32 serial link on a real COM port, the
// registry port list and the jobs, against the simulated adapter behind it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/gui_dispatch.h"
#include "platform/memory_stream.h"
#include "platform/port_list.h"
#include "platform/window.h"
#include "serial/Win_serial_api.h"
#include "tests/support/job_harness.h"
#include "tests/support/serial_port_ptr.h"
#include "tests/windows/com_ports.h"
#include "tools/adapter_sim.h"

namespace {

using test_support::adapter_port;
using test_support::adapter_port_high;
using test_support::env_text;
using test_support::kLoaderPrompt;
using test_support::read_until;
using test_support::silent_port;
using test_support::stalled_port;

// Base of the tests that need the mapped ports. A fatal failure in SetUp keeps the test body from
// running, so no body ever opens a port with an empty name. The two aliases below give the serial
// and registry tests their own suite names on the same fixture.
class wine_ports_test : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& name : {adapter_port(), adapter_port_high(), silent_port(), stalled_port()})
            ASSERT_FALSE(name.empty()) << "the COM port variables are set by tests/windows/run-under-wine";
    }
};
using win_serial = wine_ports_test;
using win_ports = wine_ports_test;

using serial_ptr = test_support::serial_port_ptr;

// The record goes straight into its owning pointer, so an ASSERT that leaves a test early does not
// strand it.
serial_ptr make_port() { return serial_ptr(serial_create()); }

// Waits until the input queue holds bytes and has stopped growing.
std::int32_t settled_rx_count(serial_port* port) {
    // Minus one cannot equal a positive count, so at least two polls are needed. Counts of 0, 8
    // and 8 return 8 on the third poll. At the deadline the last count comes back even if it is 0
    // or -1, which is why callers check for more than 0.
    std::int32_t last = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::int32_t now = serial_rx_count(port);
        // Two equal zeros would only mean that the answer has not started yet.
        if (now > 0 && now == last) return now;
        last = now;
        Sleep(20);
    }
    return last;
}

// Asks the driver through the raw handle, so the tests compare what was really set and not what
// the serial layer reports about itself.
DCB comm_state(serial_port* port) {
    DCB dcb{};
    // The structure's size has to be filled in before the call.
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(GetCommState(port->handle, &dcb));
    return dcb;
}

// The state that both a failed open and a close must leave: an empty handle, and -1 from every
// call that needs the line. None of them may answer 0, which would look like an idle port.
void expect_closed_port_refuses_everything(serial_port* port) {
    char buf[4] = {};
    EXPECT_EQ(port->handle, serial_handle{});
    EXPECT_EQ(serial_setup(port, 115200, 8, 'n'), -1);
    EXPECT_EQ(serial_check_error(port), -1);
    EXPECT_EQ(serial_purge(port), -1);
    EXPECT_EQ(serial_write(port, "\r", 1), -1);
    EXPECT_EQ(serial_rx_count(port), -1);
    EXPECT_EQ(serial_read(port, buf, 1), -1);
}

TEST_F(win_serial, talks_to_the_adapter_on_a_com_port) {
    serial_ptr port = make_port();
    ASSERT_TRUE(port);

    const std::intptr_t handle = serial_open(port.get(), adapter_port().c_str());
    ASSERT_GT(handle, 0);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(port->handle), handle);
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);

    const DCB dcb = comm_state(port.get());
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    // DTR and RTS are not read back: a pseudo-terminal has no modem lines.
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);

    EXPECT_EQ(serial_purge(port.get()), 0);
    EXPECT_EQ(serial_rx_count(port.get()), 0);
    char none[1] = {};
    EXPECT_EQ(serial_read(port.get(), none, 0), 0);

    // The lone CR wakes the adapter; its prompt comes back through the
    // count-then-read round the link layer uses.
    EXPECT_EQ(serial_write(port.get(), "\r", 1), 1);
    EXPECT_NE(read_until(port.get(), kLoaderPrompt).find(kLoaderPrompt), std::string::npos);
    EXPECT_EQ(serial_rx_count(port.get()), 0);

    // A purge drops an answer that has arrived but was not read.
    EXPECT_EQ(serial_write(port.get(), "\r", 1), 1);
    ASSERT_GT(settled_rx_count(port.get()), 0);
    EXPECT_EQ(serial_purge(port.get()), 0);
    EXPECT_EQ(serial_rx_count(port.get()), 0);

    serial_close(port.get());
    expect_closed_port_refuses_everything(port.get());
    serial_close(port.get());
    EXPECT_EQ(port->handle, serial_handle{});
}

TEST_F(win_serial, line_setup_writes_the_rate_or_refuses) {
    // A pseudo-terminal keeps 8 bits without parity whatever is asked, so
    // only the rate shows what was written.
    struct row {
        const char* name;
        std::int32_t baud, bits;
        char parity;
        std::int32_t result;
        // The rate read back from the driver after the call; for a refused row it is the 9600 of
        // the baseline.
        DWORD want_baud;
    };
    // Every row starts from 9600 baud.
    const row rows[] = {
        {"adapter settings", 115200, 8, 'n', 0, 115200},
        {"even parity", 57600, 8, 'e', 0, 57600},
        {"odd parity, 7 bits", 38400, 7, 'o', 0, 38400},
        {"zero bits keep the byte size", 19200, 0, 'n', 0, 19200},
        {"upper-case parity refused", 115200, 8, 'N', -1, 9600},
        {"baud outside the table refused", 230400, 8, 'n', -1, 9600},
        {"negative baud refused", -115200, 8, 'n', -1, 9600},
    };
    serial_ptr port = make_port();
    ASSERT_GT(serial_open(port.get(), adapter_port().c_str()), 0);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Going back to 9600 for each row gives a refusal a known value to keep. Without it, a
        // refused row would show the rate of the row before, and a partial write could go
        // unnoticed.
        ASSERT_EQ(serial_setup(port.get(), 9600, 8, 'n'), 0);
        EXPECT_EQ(serial_setup(port.get(), r.baud, r.bits, r.parity), r.result);
        const DCB dcb = comm_state(port.get());
        EXPECT_EQ(dcb.BaudRate, r.want_baud);
        EXPECT_EQ(dcb.fParity, 0u);  // parity is sent, never checked
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    }
    serial_close(port.get());
}

TEST_F(win_serial, names_that_name_no_port_leave_the_record_closed) {
    // Two unmapped numbers, one of them already in device namespace form, and two texts that are
    // no COM name at all.
    const char* names[] = {"COM99", "\\\\.\\COM98", "NO SUCH PORT", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        serial_ptr port = make_port();
        EXPECT_EQ(serial_open(port.get(), name), -1);
        expect_closed_port_refuses_everything(port.get());
    }
    // A null record answers 0, not -1. Hence a successful open is tested as greater than 0
    // throughout, never as different from -1.
    EXPECT_EQ(serial_open(nullptr, "COM1"), 0);
}

TEST_F(win_serial, two_digit_names_open_and_reopen_switches_the_port) {
    serial_ptr port = make_port();
    ASSERT_GT(serial_open(port.get(), adapter_port().c_str()), 0);
    // Reopening closes the first handle and opens the new name, one that
    // only opens through the device namespace.
    ASSERT_GT(serial_open(port.get(), adapter_port_high().c_str()), 0);
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    serial_purge(port.get());
    EXPECT_EQ(serial_write(port.get(), "\r", 1), 1);
    EXPECT_NE(read_until(port.get(), kLoaderPrompt).find(kLoaderPrompt), std::string::npos);
    serial_close(port.get());

    const std::string prefixed = "\\\\.\\" + adapter_port();
    EXPECT_GT(serial_open(port.get(), prefixed.c_str()), 0);
}

// The callback is a plain function without a context argument, so the texts go to a global. It
// outlives each test, hence the clearing before texts are compared.
std::vector<std::string> g_log_texts;
std::int32_t record_log(serial_port*, const char* text) {
    g_log_texts.emplace_back(text);
    // No test depends on this value.
    return 7;
}

TEST_F(win_serial, write_that_cannot_drain_returns_zero) {
    serial_ptr port = make_port();
    ASSERT_GT(serial_open(port.get(), stalled_port().c_str()), 0);
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    // The CR sets the adapter stalling; then the terminal takes no more
    // than its buffer.
    EXPECT_EQ(serial_write(port.get(), "\r", 1), 1);
    // Gives the adapter time to read the CR and begin stalling before the flood starts.
    Sleep(50);
    // Four MiB, 4194304 bytes, is far more than a terminal buffers, so the write cannot finish
    // while nobody reads.
    const std::vector<char> flood(4 * 1024 * 1024, 'x');
    // The expected answer is 0, neither a partial count nor the -1 of a closed port.
    EXPECT_EQ(serial_write(port.get(), flood.data(), static_cast<std::int32_t>(flood.size())), 0);
    // The port must still accept a purge and a close after the stuck write.
    EXPECT_EQ(serial_purge(port.get()), 0);
    serial_close(port.get());
    EXPECT_EQ(port->handle, serial_handle{});
}

TEST_F(win_serial, error_report_logs_the_waiting_count) {
    g_log_texts.clear();
    serial_ptr port = make_port();
    serial_set_callback(port.get(), record_log);
    // The callback and the debug flag are both set before the open, so the whole life of the port
    // is logged.
    port->debug = 1;
    ASSERT_GT(serial_open(port.get(), adapter_port().c_str()), 0);
    ASSERT_EQ(serial_setup(port.get(), 115200, 8, 'n'), 0);
    EXPECT_EQ(serial_write(port.get(), "\r", 1), 1);
    // The logged number is compared exactly, so the queue must have stopped growing first.
    const std::int32_t waiting = settled_rx_count(port.get());
    ASSERT_GT(waiting, 0);

    // Drops what the open, setup and write logged. The comparison below then also proves that the
    // report is a single line.
    g_log_texts.clear();
    EXPECT_EQ(serial_check_error(port.get()), 0);
    const std::vector<std::string> want = {"In  Queue count = " + std::to_string(waiting)};
    EXPECT_EQ(g_log_texts, want);
    EXPECT_EQ(serial_rx_count(port.get()), waiting);  // the report reads, never drains

    serial_close(port.get());
    // Only the last text is checked, as the close may log others before it.
    EXPECT_EQ(g_log_texts.back(), "close call");
}

TEST_F(win_serial, settings_the_driver_refuses_fail_with_their_text) {
    serial_ptr port = make_port();
    serial_set_callback(port.get(), record_log);
    port->debug = 1;
    ASSERT_GT(serial_open(port.get(), adapter_port().c_str()), 0);
    // Without this, the first text could be one from the open and not from the setup.
    g_log_texts.clear();
    // The layer passes any byte size on; no serial driver has 9 data bits.
    EXPECT_EQ(serial_setup(port.get(), 115200, 9, 'n'), -1);
    ASSERT_FALSE(g_log_texts.empty());
    EXPECT_EQ(g_log_texts.front(), "SetCommState Error");
    serial_close(port.get());
}

TEST_F(win_ports, registry_lists_the_mapped_ports) {
    const std::vector<std::string> names = platform::serial_port_names();
    for (const std::string& want : {adapter_port(), adapter_port_high(), silent_port()}) {
        SCOPED_TRACE(want);
        // A count of exactly one catches a missing name and a doubled one. Other ports in the
        // registry do not matter.
        EXPECT_EQ(std::count(names.begin(), names.end(), want), 1);
    }
}

TEST(win_clock, counts_milliseconds_across_a_sleep) {
    const std::uint32_t start = platform::time_get_time();
    platform::sleep_ms(50);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x00000022 it
    // gives 50.
    const std::uint32_t elapsed = platform::time_get_time() - start;
    // The multimedia timer may tick in steps of up to about 16 ms.
    EXPECT_GE(elapsed, 30u);
    // Wide enough for a busy machine, yet a clock counting microseconds would give about 50000 and
    // fail.
    EXPECT_LT(elapsed, 2000u);
}

TEST(win_window, copy_data_reaches_a_real_window_and_the_send_waits_for_it) {
    platform::queue_dispatcher gui;
    const DWORD gui_thread = GetCurrentThreadId();
    DWORD ran_in = 0;
    std::string got;
    std::uintptr_t tag = 0;
    // Atomic because the worker sets it while this thread polls it. The other captured values are
    // written by the callback on this thread, or read only after a join.
    std::atomic<bool> sent{false};
    const platform::window_handle w = platform::register_window([&](const platform::copy_data_struct& d) {
        ran_in = GetCurrentThreadId();
        tag = d.dwData;
        // Copied by length, so embedded zeros survive, and copied now because the bytes lie in the
        // sender's local buffer.
        got.assign(static_cast<const char*>(d.lpData), d.cbData);
        Sleep(20);  // the sender must still be waiting when this returns
        EXPECT_FALSE(sent.load());
    });
    ASSERT_NE(w, 0u);
    HWND hwnd = reinterpret_cast<HWND>(w);
    EXPECT_TRUE(IsWindow(hwnd));

    bool delivered = false;
    std::thread worker([&] {
        const char text[] = "status\0";
        platform::copy_data_struct d;
        d.dwData = 7;
        // Six letters, the written zero and the literal's own terminator make 8 bytes.
        d.cbData = sizeof text;
        d.lpData = text;
        // Stored before `sent` is raised, so `sent` can only become true once the send has
        // returned.
        delivered = platform::send_copy_data(w, d);
        sent = true;
    });
    // This thread handles no messages while it sleeps, so the worker's send has to stay blocked.
    Sleep(30);
    EXPECT_FALSE(sent.load());  // the window's thread has retrieved nothing yet
    ASSERT_TRUE(gui.pump_until([&] { return sent.load(); }, std::chrono::seconds(5)));
    worker.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(ran_in, gui_thread);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(got, std::string("status\0\0", 8));

    // Once destroyed the handle names no window: sends fail at once.
    platform::unregister_window(w);
    EXPECT_FALSE(IsWindow(hwnd));
    std::thread late([&] { delivered = platform::send_copy_data(w, {}); });
    // The join comes before `delivered` is read. It was true from the first send, so false can
    // only come from this one.
    late.join();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(platform::send_copy_data(0, {}));
}

class win_jobs : public wine_ports_test {
protected:
    // Prepares a worker for one job. Only jobs with an image get the 32-byte block settings; a
    // search passes none. The tests keep the image alive until the run is over.
    c_qz_jtag_api* worker(const std::string& port, std::int32_t retry_count,
                          const platform::memory_stream* image = nullptr) {
        c_qz_jtag_api* w = harness.make_worker(port, retry_count);
        if (image) {
            w->set_image(image);
            w->block_size = 32;
            w->block_count = block_count_of(image->size(), 32);
        }
        return w;
    }
    bool run(c_qz_jtag_api* w) {
        // Earlier reports are dropped, so a test that runs several jobs on one harness judges only
        // the latest.
        harness.reports.clear();
        return harness.run(w, std::chrono::seconds(120));
    }
    std::vector<std::string> mismatch_lines() const {
        static const std::regex line("[FI]:[0-9A-F]{4}-[0-9A-F]{4} : .*");
        std::vector<std::string> out;
        for (const std::string& text : harness.logs())
            if (std::regex_match(text, line)) out.push_back(text);
        return out;
    }

    test_support::job_harness harness;
};

TEST_F(win_jobs, search_finds_the_adapter_and_its_names) {
    c_qz_jtag_api* w = worker(adapter_port(), 1);
    w->set_job_search();
    ASSERT_TRUE(run(w));
    // The expected names come from the simulator's defaults, so a changed default needs no edit
    // here.
    const sim::sim_config defaults;
    EXPECT_EQ(harness.result.found, 1);
    EXPECT_EQ(harness.result.user_stopped, 0);
    EXPECT_EQ(harness.result.port_name, adapter_port());
    EXPECT_EQ(harness.result.device_name, defaults.model);
    EXPECT_EQ(harness.result.func_name, defaults.func);
    const std::vector<std::string> want = {"found qz-jtag " + adapter_port() + " (qzload state)"};
    EXPECT_EQ(harness.statuses(), want);
}

TEST_F(win_jobs, search_without_adapter_ends_quietly) {
    // One port opens but never answers, the other name cannot be opened. Both must end as a
    // finished run with nothing found and no status text.
    for (const std::string& port : {silent_port(), std::string("COM97")}) {
        SCOPED_TRACE(port);
        c_qz_jtag_api* w = worker(port, 1);
        w->set_job_search();
        ASSERT_TRUE(run(w));
        EXPECT_EQ(harness.result.found, 0);
        EXPECT_TRUE(harness.statuses().empty());
    }
}

TEST_F(win_jobs, flash_write_then_verify_finds_the_image_in_flash) {
    // Two erase blocks, the last page partial and the last block short.
    std::vector<std::uint8_t> bytes(4096 + 700);
    // The second term shifts the pattern so that it does not repeat every 256 bytes: index 0 gives
    // 0 and index 256 gives 1. Data written to the wrong page would therefore not verify.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    platform::memory_stream image;
    image.assign(bytes);
    const std::string image_file = env_text("ZAZUZAD_TEST_IMAGE_FILE");
    if (!image_file.empty()) {
        std::ofstream out(image_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.flush()) << image_file;
    }

    c_qz_jtag_api* w = worker(adapter_port(), 3, &image);
    w->set_job_flash_write();
    ASSERT_TRUE(run(w));
    EXPECT_EQ(harness.result.user_stopped, 0);
    EXPECT_EQ(harness.last_status(), "flash write end");
    const std::vector<std::int32_t> max = harness.values(UI_PROGRESS_MAX);
    ASSERT_FALSE(max.empty());
    // The image has 4796 bytes: 149 full blocks of 32 and one of 28.
    EXPECT_EQ(max.back(), block_count_of(static_cast<std::int64_t>(bytes.size()), 32));

    w = worker(adapter_port(), 3, &image);
    w->set_job_flash_verify();
    ASSERT_TRUE(run(w));
    EXPECT_EQ(harness.last_status(), "flash verify end");
    EXPECT_TRUE(mismatch_lines().empty());

    // The same verify against an image one byte off finds exactly that piece.
    std::vector<std::uint8_t> changed = bytes;
    // Inverting every bit changes the byte whatever it was. Offset 0x135 lies in the 16 bytes that
    // start at 0x130, the address both lines must carry.
    changed[0x135] ^= 0xFF;
    platform::memory_stream other;
    other.assign(changed);
    w = worker(adapter_port(), 3, &other);
    w->set_job_flash_verify();
    ASSERT_TRUE(run(w));
    EXPECT_EQ(harness.last_status(), "flash verify end");
    const std::vector<std::string> lines = mismatch_lines();
    ASSERT_EQ(lines.size(), 2u);
    // Twelve characters cover the letter and the address but not the data.
    EXPECT_EQ(lines[0].substr(0, 12), "F:0000-0130 ");
    EXPECT_EQ(lines[1].substr(0, 12), "I:0000-0130 ");
}

TEST_F(win_jobs, silent_adapter_ends_with_serial_open_error_stop) {
    std::vector<std::uint8_t> bytes(64, 0x5A);
    platform::memory_stream image;
    image.assign(bytes);
    c_qz_jtag_api* w = worker(silent_port(), 3, &image);
    w->set_job_flash_write();
    // A job that gives up on the adapter still counts as a finished run; the last status and the
    // cleared user_stopped tell how it ended.
    ASSERT_TRUE(run(w));
    EXPECT_EQ(harness.result.user_stopped, 0);
    EXPECT_EQ(harness.last_status(), "serial open error stop");
}

}  // namespace
