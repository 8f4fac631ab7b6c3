// The Win32 serial link's waits against adapters that answer late: the
// port's own time-outs, a write that has to wait for the adapter to take
// it, a read the driver queues, a write behind one still pending, and an
// answer that comes after the command's time-out.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/Win_serial_api.h"
#include "tests/support/job_harness.h"
#include "tests/support/serial_port_ptr.h"
#include "tests/windows/com_ports.h"

namespace {

using namespace std::chrono_literals;
using serial_ptr = test_support::serial_port_ptr;

using test_support::adapter_port;
using test_support::kLoaderPrompt;
using test_support::late_port;
using test_support::read_until;
using test_support::slow_port;

constexpr std::int32_t kPromptBytes = sizeof kLoaderPrompt - 1;

class serial_timing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& name : {adapter_port(), slow_port(), late_port()})
            ASSERT_FALSE(name.empty()) << "the COM ports are mapped by tests/windows/run-under-wine";
    }

    // An open port set up as every job sets it up.
    static serial_ptr open_port(const std::string& name) {
        serial_ptr port(serial_create());
        if (!port) return port;
        if (serial_open(port.get(), name.c_str()) <= 0 || serial_setup(port.get(), 115200, 8, 'n') != 0) {
            ADD_FAILURE() << "cannot open " << name;
            return nullptr;
        }
        return port;
    }
};

// The waiting count once the adapter's prompt is in, or what waits after 3 s.
std::int32_t wait_for_prompt(serial_port* port) {
    std::int32_t waiting = 0;
    for (int i = 0; i < 3000 && waiting >= 0 && waiting < kPromptBytes; ++i) {
        waiting = serial_rx_count(port);
        if (waiting < kPromptBytes) Sleep(1);
    }
    return waiting;
}

TEST_F(serial_timing, the_ports_time_outs_let_a_read_return_at_once_and_leave_writes_to_the_link) {
    serial_ptr port = open_port(adapter_port());
    ASSERT_TRUE(port);
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(port->handle, &timeouts));
    // A read returns at once with what is waiting, however much was asked.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    // The driver never ends a write early: the link's own 100 ms wait does.
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);

    ASSERT_EQ(serial_write(port.get(), "\r", 1), 1);
    const std::int32_t waiting = wait_for_prompt(port.get());
    ASSERT_EQ(waiting, kPromptBytes);
    // Asked for more than waits, the read still returns the prompt at once.
    char buf[64] = {};
    EXPECT_EQ(serial_read(port.get(), buf, sizeof buf), waiting);
    EXPECT_EQ(std::string(buf, kPromptBytes), kLoaderPrompt);
}

TEST_F(serial_timing, a_write_waits_for_an_adapter_that_drains_it_a_few_tens_of_ms_late) {
    serial_ptr port = open_port(slow_port());
    ASSERT_TRUE(port);
    // The CR sets the adapter waiting before it answers, reading nothing
    // meanwhile; the terminal holds about 20 KiB, the rest of the block
    // waits until the adapter reads again, well within the 100 ms wait.
    ASSERT_EQ(serial_write(port.get(), "\r", 1), 1);
    const std::vector<char> block(64 * 1024, 'x');
    EXPECT_EQ(serial_write(port.get(), block.data(), static_cast<std::int32_t>(block.size())),
              static_cast<std::int32_t>(block.size()));
    EXPECT_NE(read_until(port.get(), kLoaderPrompt, 3s).find(kLoaderPrompt), std::string::npos);
}

// Without its time-outs Wine queues even a read of bytes that are waiting
// and ends it a moment later; other drivers may do the same. Such a read
// still returns the bytes, every time.
TEST_F(serial_timing, a_read_the_driver_queues_still_returns_the_waiting_bytes) {
    serial_ptr port = open_port(adapter_port());
    ASSERT_TRUE(port);
    COMMTIMEOUTS queue_every_read{};
    ASSERT_TRUE(SetCommTimeouts(port->handle, &queue_every_read));
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(serial_purge(port.get()), 0);
        ASSERT_EQ(serial_write(port.get(), "\r", 1), 1);
        ASSERT_EQ(wait_for_prompt(port.get()), kPromptBytes) << "round " << round;
        char buf[sizeof kLoaderPrompt] = {};
        ASSERT_EQ(serial_read(port.get(), buf, kPromptBytes), kPromptBytes) << "round " << round;
        ASSERT_EQ(std::string(buf, kPromptBytes), kLoaderPrompt) << "round " << round;
    }
}

// At most one write is in flight on the port: one that the adapter has not
// taken yet keeps the next one back, so bytes never overtake each other on
// the line, and once it has gone out the next one goes.
TEST_F(serial_timing, a_write_behind_a_pending_one_waits_its_turn) {
    serial_ptr port = open_port(late_port());
    ASSERT_TRUE(port);
    // The adapter reads nothing for 1300 ms after the CR; the block fills
    // the terminal and stays pending.
    ASSERT_EQ(serial_write(port.get(), "\r", 1), 1);
    const std::vector<char> block(64 * 1024, 'x');
    ASSERT_EQ(serial_write(port.get(), block.data(), static_cast<std::int32_t>(block.size())), 0);
    EXPECT_EQ(serial_write(port.get(), "yyyy", 4), 0) << "a write went out ahead of a pending one";
    std::int32_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (written == 0 && std::chrono::steady_clock::now() < deadline) written = serial_write(port.get(), "yyyy", 4);
    EXPECT_EQ(written, 4) << "the port stayed busy after the adapter had read the block";
    EXPECT_NE(read_until(port.get(), kLoaderPrompt, 3s).find(kLoaderPrompt), std::string::npos);
}

TEST_F(serial_timing, an_answer_past_the_commands_time_out_is_read_by_the_next_attempt) {
    test_support::job_harness h;
    // The worker's own port and link, driven off the GUI thread.
    auto w = std::make_unique<c_qz_jtag_api>(true);
    w->set_window(h.window);
    w->set_retry_count(3);
    ASSERT_GT(serial_open(w->port, late_port().c_str()), 0);
    ASSERT_EQ(serial_setup(w->port, 115200, 8, 'n'), 0);
    std::atomic<bool> done{false};
    std::int32_t result = -99;
    std::thread job([&] {
        result = w->cmd_model();
        done = true;
    });
    const bool ended = h.gui.pump_until([&] { return done.load(); }, 10s);
    if (!ended) w->Terminate();  // the stop request ends any exchange
    h.gui.pump_until([&] { return done.load(); }, 10s);
    job.join();
    ASSERT_TRUE(ended) << "the command did not end";
    // The first attempt ran out at 1000 ms; the second took the answer to
    // the first frame when it came at 1300 ms.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(w->device_name, "VO-DIZI-DED");
    EXPECT_EQ(h.logs(), std::vector<std::string>{"serial ack time over"});
    // The answer to the second frame still comes and is read whole.
    EXPECT_NE(read_until(w->port, kLoaderPrompt, 3s).find("%MODEL VO-DIZI-DED"), std::string::npos);
    serial_close(w->port);
}

}  // namespace
