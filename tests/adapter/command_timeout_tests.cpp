// Each command's time-out against an adapter that answers that command
// late: just inside the limit it is sent once, just past it it is sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/adapter/off_gui.h"
#include "tests/support/job_harness.h"
#include "tools/adapter_sim.h"

using link_test::run_off_gui;

namespace {

// Room on either side of a limit for a loaded machine.
constexpr int MARGIN_MS = 500;
// Inside the common 1000 ms by less than half of it, so that a limit of
// 500 ms would already resend.
constexpr int COMMON_INSIDE_MS = 300;

std::uint8_t block[32];

struct late_case {
    const char* name;
    const char* word;
    int limit_ms;
    int late_ms;  // + or - MARGIN_MS around the limit
    std::function<std::int32_t(c_qz_jtag_api&)> run;
};

void PrintTo(const late_case& c, std::ostream* out) { *out << c.name; }

const late_case late_cases[] = {
    {"RST_inside_its_limit", "RST", 1000, -COMMON_INSIDE_MS, [](c_qz_jtag_api& a) { return a.cmd_rst(); }},
    {"RST_past_its_limit", "RST", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_rst(); }},
    {"GM_inside_its_limit", "GM", 1000, -COMMON_INSIDE_MS, [](c_qz_jtag_api& a) { return a.cmd_gm(); }},
    {"GM_past_its_limit", "GM", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_gm(); }},
    {"MODEL_inside_its_limit", "MODEL", 1000, -COMMON_INSIDE_MS, [](c_qz_jtag_api& a) { return a.cmd_model(); }},
    {"MODEL_past_its_limit", "MODEL", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_model(); }},
    {"FUNC_inside_its_limit", "FUNC", 1000, -COMMON_INSIDE_MS, [](c_qz_jtag_api& a) { return a.cmd_func(); }},
    {"FUNC_past_its_limit", "FUNC", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_func(); }},
    {"BYPASS_inside_its_limit", "BYPASS", 1000, -COMMON_INSIDE_MS,
     [](c_qz_jtag_api& a) { return a.cmd_bypass(); }},
    {"BYPASS_past_its_limit", "BYPASS", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_bypass(); }},
    {"DETECT_inside_its_limit", "DETECT", 1000, -COMMON_INSIDE_MS,
     [](c_qz_jtag_api& a) { return a.cmd_detect(); }},
    {"DETECT_past_its_limit", "DETECT", 1000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_detect(); }},
    {"FLASH_CTRL_INFO_inside_its_limit", "FLASH_CTRL_INFO", 1000, -COMMON_INSIDE_MS,
     [](c_qz_jtag_api& a) { return a.cmd_flash_ctrl_info(); }},
    {"FLASH_CTRL_INFO_past_its_limit", "FLASH_CTRL_INFO", 1000, +MARGIN_MS,
     [](c_qz_jtag_api& a) { return a.cmd_flash_ctrl_info(); }},
    {"BW_inside_its_limit", "BW", 1000, -COMMON_INSIDE_MS,
     [](c_qz_jtag_api& a) { return std::min(a.cmd_bw(block, 0, 32), 0); }},
    {"BW_past_its_limit", "BW", 1000, +MARGIN_MS,
     [](c_qz_jtag_api& a) { return std::min(a.cmd_bw(block, 0, 32), 0); }},
    {"BR_inside_its_limit", "BR", 1000, -COMMON_INSIDE_MS,
     [](c_qz_jtag_api& a) { return a.cmd_br(block, 0, 32) == 32 ? 0 : -1; }},
    {"BR_past_its_limit", "BR", 1000, +MARGIN_MS,
     [](c_qz_jtag_api& a) { return a.cmd_br(block, 0, 32) == 32 ? 0 : -1; }},
    {"ERASE_inside_its_limit", "ERASE", 3000, -MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_erase(0); }},
    {"ERASE_past_its_limit", "ERASE", 3000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_erase(0); }},
    {"PROGRAM_inside_its_limit", "PROGRAM", 5000, -MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_program(0); }},
    {"PROGRAM_past_its_limit", "PROGRAM", 5000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_program(0); }},
    {"READ_inside_its_limit", "READ", 2000, -MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_read(0); }},
    {"READ_past_its_limit", "READ", 2000, +MARGIN_MS, [](c_qz_jtag_api& a) { return a.cmd_read(0); }},
};

class late_answer : public ::testing::TestWithParam<late_case> {};

TEST_P(late_answer, is_taken_within_the_limit_and_sent_again_past_it) {
    const late_case& c = GetParam();
    test_support::job_harness h;
    sim::sim_config config;
    config.command_delay_ms[c.word] = c.limit_ms + c.late_ms;
    sim::adapter_sim adapter(config);
    ASSERT_TRUE(adapter.start());
    auto w = std::make_unique<c_qz_jtag_api>(true);
    w->set_window(h.window);
    w->set_retry_count(3);
    ASSERT_GT(serial_open(w->port, adapter.slave_path().c_str()), 0);
    ASSERT_EQ(serial_setup(w->port, 115200, 8, 'n'), 0);

    EXPECT_EQ(run_off_gui(h, [&] { return c.run(*w); }), 0);
    const bool past = c.late_ms > 0;
    // Past the limit the first attempt times out and the second one takes
    // the late answer to the first frame. The simulator reads that second
    // frame only after it has sent the late answer, so the exchange may end
    // before the frame is in the trace.
    const std::size_t frames = past ? 2u : 1u;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (adapter.trace().size() < frames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(adapter.trace().size(), frames);
    const auto logs = h.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "serial ack time over"), past ? 1 : 0);
    w.reset();
}

INSTANTIATE_TEST_SUITE_P(each, late_answer, ::testing::ValuesIn(late_cases),
                         [](const ::testing::TestParamInfo<late_case>& p) { return std::string(p.param.name); });

}  // namespace
