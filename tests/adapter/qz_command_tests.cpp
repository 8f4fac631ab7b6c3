// Each command against a scripted adapter: the frame it sends and what it
// makes of the reply line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/support/job_harness.h"
#include "tests/support/pty_peer.h"

namespace {

using test_support::peer_answer;

// The scripted peer answers the wake-up with this text, and wake_adapter() must recognise it as
// PROMPT_LOADER. It also stands before or after the reply line in most cases below.
constexpr const char* LOADER = "!DOVIVA>";

// A worker that is never started: the test thread is its "GUI thread" and
// runs the command itself, after opening the port and waking the peer.
struct scripted_worker {
    // The peer holds two answers in the order they are used: the prompt for the wake-up, then the
    // case's own answer for the one command under test.
    explicit scripted_worker(const std::vector<std::string>& answer)
        : peer({peer_answer{{LOADER}}, peer_answer{answer}}) {
        // A constructor cannot use ASSERT_TRUE, so the set-up only records its outcome in opened
        // and the test body checks it before running a command.
        api = new c_qz_jtag_api(true);
        // The reports a command sends end up in harness, which is where the case checks read them.
        api->set_window(harness.window);
        // With a single try an unanswered command logs "serial ack time over" exactly once, as the
        // time-out cases expect.
        api->set_retry_count(1);
        // The chain stops at the first step that fails, so the port is not set up unless it
        // opened, and no wake-up is sent on a port that was not set up.
        opened = peer.ok() && serial_open(api->port, peer.slave_path().c_str()) > 0 &&
                 serial_setup(api->port, 115200, 8, 'n') >= 0 && api->wake_adapter() == PROMPT_LOADER;
    }
    // A worker that was never started does not free itself, so it is deleted here. This body runs
    // before the members are destroyed, so the worker goes while the peer and the harness still
    // exist.
    ~scripted_worker() { delete api; }

    // Gives the frame of the command as the peer received it, colon and carriage return included.
    std::string command_frame() const {
        const auto frames = peer.frames();
        // Frame 0 is the wake-up and frame 1 the command. When no command arrived the text is
        // empty, so the comparison fails instead of indexing past the end.
        return frames.size() > 1 ? frames[1] : std::string();
    }

    // Declared before peer, so it is built first and destroyed last.
    test_support::job_harness harness;
    test_support::pty_peer peer;
    c_qz_jtag_api* api = nullptr;
    // True once the port is open, set up and the loader prompt has been seen; the cases mean
    // nothing without it.
    bool opened = false;
};

// One command exchange: what to call, what the peer answers, and what must have been sent,
// returned and stored.
struct command_case {
    const char* name;
    std::function<std::int32_t(c_qz_jtag_api&)> run;
    // The pieces of the peer's answer to the command, in sending order. An empty list leaves the
    // command unanswered.
    std::vector<std::string> answer;
    // The whole frame expected on the line, for example ":ERASE 0x00010000\r" for
    // cmd_erase(65536).
    const char* frame;
    std::int32_t result;  // 1 stands for "0 or more"; BR gives the bytes supplied
    // Looks at the worker's fields and the reports after the run. A nullptr makes an empty
    // function, which the test skips.
    std::function<void(const c_qz_jtag_api&, const test_support::job_harness&)> check;
};

// Keeps the test list readable: the case's name instead of a byte dump.
void PrintTo(const command_case& c, std::ostream* out) { *out << c.name; }

// At namespace scope because the run and check functions of a case are separate captureless
// lambdas that must see the same bytes. It outlives the case, so each BR case fills it with 0xAA
// first and untouched bytes stay visible.
std::uint8_t br_buffer[4];

// The BYPASS group pins the match to exactly "OK" after the blank: another case, a trailing blank
// or a full stop each give -1.
const command_case command_cases[] = {
    {"RST ends at the prompt", [](c_qz_jtag_api& a) { return a.cmd_rst(); }, {LOADER}, ":RST\r", 0, nullptr},
    {"GM in module state with a reply line", [](c_qz_jtag_api& a) { return a.cmd_gm(); },
     {"%GM x\r!VOZUZIZE>"}, ":GM\r", 0, nullptr},
    {"MODEL name with blanks stays whole", [](c_qz_jtag_api& a) { return a.cmd_model(); },
     {"%MODEL VO DIZI DED\r", LOADER}, ":MODEL\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness&) { EXPECT_EQ(a.device_name, "VO DIZI DED"); }},
    {"MODEL without a blank keeps the name",
     [](c_qz_jtag_api& a) {
         // A preset name tells "left alone" from "emptied": this reply has no blank, so there is
         // no name in it and "old" must survive.
         a.device_name = "old";
         return a.cmd_model();
     },
     {"%MODEL\r", LOADER}, ":MODEL\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness&) { EXPECT_EQ(a.device_name, "old"); }},
    {"MODEL ending in a blank empties the name",
     [](c_qz_jtag_api& a) {
         // The counterpart of the case above: the blank is there with nothing behind it, so the
         // name is an empty text and replaces "old".
         a.device_name = "old";
         return a.cmd_model();
     },
     {"%MODEL \r", LOADER}, ":MODEL\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness&) { EXPECT_EQ(a.device_name, ""); }},
    {"FUNC with the prompt before its line", [](c_qz_jtag_api& a) { return a.cmd_func(); },
     {LOADER, "%FUNC JTAG WRITER\r"}, ":FUNC\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness&) { EXPECT_EQ(a.func_name, "JTAG WRITER"); }},
    {"BYPASS OK", [](c_qz_jtag_api& a) { return a.cmd_bypass(); }, {"%BYPASS OK\r", LOADER}, ":BYPASS\r", 0,
     nullptr},
    {"BYPASS OK and a blank", [](c_qz_jtag_api& a) { return a.cmd_bypass(); }, {"%BYPASS OK \r", LOADER},
     ":BYPASS\r", -1, nullptr},
    {"BYPASS OK and a full stop", [](c_qz_jtag_api& a) { return a.cmd_bypass(); }, {"%BYPASS OK.\r", LOADER},
     ":BYPASS\r", -1, nullptr},
    {"BYPASS ok in lower case", [](c_qz_jtag_api& a) { return a.cmd_bypass(); }, {"%BYPASS ok\r", LOADER},
     ":BYPASS\r", -1, nullptr},
    {"BYPASS reply without a blank", [](c_qz_jtag_api& a) { return a.cmd_bypass(); }, {"%OK\r", LOADER},
     ":BYPASS\r", -1, nullptr},
    {"ERASE OK", [](c_qz_jtag_api& a) { return a.cmd_erase(65536); }, {"%ERASE OK\r", LOADER},
     ":ERASE 0x00010000\r", 0, nullptr},
    {"ERASE FAIL", [](c_qz_jtag_api& a) { return a.cmd_erase(0); }, {"%ERASE FAIL\r", LOADER},
     ":ERASE 0x00000000\r", -1, nullptr},
    {"PROGRAM OK", [](c_qz_jtag_api& a) { return a.cmd_program(0x100); }, {"%PROGRAM OK\r", LOADER},
     ":PROGRAM 0x00000100\r", 0, nullptr},
    {"READ OK", [](c_qz_jtag_api& a) { return a.cmd_read(0x200); }, {"%READ OK\r", LOADER},
     ":READ 0x00000200\r", 0, nullptr},
    {"READ without token", [](c_qz_jtag_api& a) { return a.cmd_read(0); }, {"%READ\r", LOADER},
     ":READ 0x00000000\r", -1, nullptr},
    {"DETECT reports six texts", [](c_qz_jtag_api& a) { return a.cmd_detect(); },
     {"%DETECT SPI 0xEF 0x4016 W25Q32 4MB SPI\r", LOADER}, ":DETECT 0x0\r", 0,
     [](const c_qz_jtag_api&, const test_support::job_harness& h) {
         // Leaves the lambda when the count is wrong, so the loop below cannot index past the
         // reports.
         ASSERT_EQ(h.reports.size(), 6u);
         // Four log lines come first, then the two texts for the window. The model is all that
         // follows the third value, so "W25Q32 4MB SPI" keeps its blanks.
         const std::uint32_t kinds[] = {UI_LOG, UI_LOG, UI_LOG, UI_LOG, UI_FLASH_MODEL, UI_FLASH_INFO};
         const char* texts[] = {"flash type       : SPI",          "flash product id : 0xEF",
                                "flash device  id : 0x4016",      "flash model name : W25Q32 4MB SPI",
                                "W25Q32 4MB SPI",                 "product : 0xEF / device : 0x4016"};
         for (int i = 0; i < 6; ++i) {
             EXPECT_EQ(h.reports[i].kind, kinds[i]);
             EXPECT_EQ(h.reports[i].text, texts[i]);
         }
     }},
    {"DETECT without blanks still succeeds", [](c_qz_jtag_api& a) { return a.cmd_detect(); },
     {"%DETECT\r", LOADER}, ":DETECT 0x0\r", 0,
     [](const c_qz_jtag_api&, const test_support::job_harness& h) {
         // Missing values do not shorten the series: the same six reports are sent with empty
         // texts in the gaps.
         ASSERT_EQ(h.reports.size(), 6u);
         EXPECT_EQ(h.reports[3].text, "flash model name : ");
         EXPECT_EQ(h.reports[4].text, "");
         EXPECT_EQ(h.reports[5].text, "product :  / device : ");
     }},
    {"FLASH_CTRL_INFO sets the geometry", [](c_qz_jtag_api& a) { return a.cmd_flash_ctrl_info(); },
     {"%FLASH_CTRL_INFO 4096 256 0x1000\r", LOADER}, ":FLASH_CTRL_INFO\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness& h) {
         EXPECT_EQ(a.page_size, 256);
         // The reply gives the erase size as 0x1000, which is converted to 4096, while the log
         // line shows the text as it was received.
         EXPECT_EQ(a.erase_size, 4096);
         EXPECT_EQ(h.logs(), (std::vector<std::string>{"flash total size : 4096 K byte",
                                                       "flash page  size : 256 byte",
                                                       "flash erase size : 0x1000 byte"}));
     }},
    {"FLASH_CTRL_INFO two blanks before the erase size", [](c_qz_jtag_api& a) { return a.cmd_flash_ctrl_info(); },
     {"%FLASH_CTRL_INFO 4096 256  4096\r", LOADER}, ":FLASH_CTRL_INFO\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness&) { EXPECT_EQ(a.erase_size, 4096); }},
    {"FLASH_CTRL_INFO two blanks before the page size",
     [](c_qz_jtag_api& a) {
         // Values that the reply does not contain, so the check can tell a field left alone from
         // one that was written.
         a.page_size = 77;
         a.erase_size = 88;
         return a.cmd_flash_ctrl_info();
     },
     {"%FLASH_CTRL_INFO 4096  256 4096\r", LOADER}, ":FLASH_CTRL_INFO\r", -1,
     [](const c_qz_jtag_api& a, const test_support::job_harness& h) {
         // The second blank makes the page size an empty value. The command returns -1 and stores
         // neither size, not even the erase size.
         EXPECT_EQ(a.page_size, 77);
         EXPECT_EQ(a.erase_size, 88);
         // The three size lines are logged although the command fails.
         EXPECT_EQ(h.logs().size(), 3u);
     }},
    {"FLASH_CTRL_INFO takes a page of no whole block, which the jobs refuse",
     [](c_qz_jtag_api& a) {
         // 100 is no multiple of the 32-byte block, yet it replaces 77 and the command returns 0:
         // the command checks that a size is there, not that it suits a transfer.
         a.page_size = 77;
         return a.cmd_flash_ctrl_info();
     },
     {"%FLASH_CTRL_INFO 4096 100 4096\r", LOADER}, ":FLASH_CTRL_INFO\r", 0,
     [](const c_qz_jtag_api& a, const test_support::job_harness& h) {
         EXPECT_EQ(a.page_size, 100);
         EXPECT_EQ(h.logs().size(), 3u);
     }},
    {"BW sends the data, reply not read",
     [](c_qz_jtag_api& a) {
         // Two bytes that show the data format: two upper-case digits each with the leading zero
         // kept, so 0x0A and 0xFF become "0AFF". The length in the frame is decimal.
         const std::uint8_t data[] = {0x0A, 0xFF};
         return a.cmd_bw(data, 0xE0, 2);
     },
     {"%whatever\r", LOADER}, ":BW 0x000000E0 2 0AFF\r", 1, nullptr},
    {"BW answered by the prompt alone times out",
     [](c_qz_jtag_api& a) {
         // Any line beginning with % satisfies this command, as the case above shows, but a prompt
         // without such a line does not and ends in -2.
         const std::uint8_t data[] = {0x0A, 0xFF};
         return a.cmd_bw(data, 0, 2);
     },
     {LOADER}, ":BW 0x00000000 2 0AFF\r", -2,
     [](const c_qz_jtag_api&, const test_support::job_harness& h) {
         EXPECT_EQ(h.logs(), (std::vector<std::string>{"serial ack time over"}));
     }},
    {"BR of every byte asked gives their count",
     [](c_qz_jtag_api& a) {
         // The result counts converted bytes: the eight digits of "DEADBEEF" give 4, which equals
         // the length asked for.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0, 4);
     },
     {"%BR 0x00 DEADBEEF\r", LOADER}, ":BR 0x00000000 4\r", 4,
     [](const c_qz_jtag_api&, const test_support::job_harness&) {
         EXPECT_EQ(std::vector<std::uint8_t>(br_buffer, br_buffer + 4),
                   (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
     }},
    {"BR FAIL supplies nothing",
     [](c_qz_jtag_api& a) {
         // "FAIL" stands where the address would be and no data follows, so the result is 0 bytes
         // and not a negative error. A caller has to compare the count with the length it asked
         // for.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0, 4);
     },
     {"%BR FAIL\r", LOADER}, ":BR 0x00000000 4\r", 0, nullptr},
    {"BR converts token 2 of either case",
     [](c_qz_jtag_api& a) {
         // Six digits of mixed case give 3 bytes although 4 were asked for.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0x20, 4);
     },
     {"%BR 0x20 0a0B0c\r", LOADER}, ":BR 0x00000020 4\r", 3,
     [](const c_qz_jtag_api&, const test_support::job_harness&) {
         // The fourth byte still holds the 0xAA fill: a short reply leaves the rest of the buffer
         // as it was.
         EXPECT_EQ(std::vector<std::uint8_t>(br_buffer, br_buffer + 4),
                   (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0xAA}));
     }},
    {"BR answered by the prompt alone times out",
     [](c_qz_jtag_api& a) {
         // A time-out gives -2, which keeps it apart from the 0 of a reply that carried no data.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0, 4);
     },
     {LOADER}, ":BR 0x00000000 4\r", -2,
     [](const c_qz_jtag_api&, const test_support::job_harness& h) {
         EXPECT_EQ(h.logs(), (std::vector<std::string>{"serial ack time over"}));
         EXPECT_EQ(std::vector<std::uint8_t>(br_buffer, br_buffer + 4), std::vector<std::uint8_t>(4, 0xAA));
     }},
    {"BR without token 2 converts nothing",
     [](c_qz_jtag_api& a) {
         // The address is the last text in this reply, so there are no digits to convert and the
         // buffer keeps its fill.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0, 4);
     },
     {"%BR 0x00\r", LOADER}, ":BR 0x00000000 4\r", 0,
     [](const c_qz_jtag_api&, const test_support::job_harness&) {
         EXPECT_EQ(std::vector<std::uint8_t>(br_buffer, br_buffer + 4), std::vector<std::uint8_t>(4, 0xAA));
     }},
    {"BR ignores text after a blank behind the digits",
     [](c_qz_jtag_api& a) {
         // The data ends at the blank: "0102" gives 2 bytes and "0304" is not appended to them.
         std::fill(br_buffer, br_buffer + 4, 0xAA);
         return a.cmd_br(br_buffer, 0, 4);
     },
     {"%BR 0x00 0102 0304\r", LOADER}, ":BR 0x00000000 4\r", 2,
     [](const c_qz_jtag_api&, const test_support::job_harness&) {
         EXPECT_EQ(std::vector<std::uint8_t>(br_buffer, br_buffer + 4),
                   (std::vector<std::uint8_t>{0x01, 0x02, 0xAA, 0xAA}));
     }},
    {"no answer passes -2 on", [](c_qz_jtag_api& a) { return a.cmd_model(); }, {}, ":MODEL\r", -2,
     [](const c_qz_jtag_api& a, const test_support::job_harness& h) {
         EXPECT_EQ(h.logs(), (std::vector<std::string>{"serial ack time over"}));
         EXPECT_EQ(a.device_name, "");
     }},
};

// Each case runs as a test of its own with a new peer and worker, so no name, size or report
// carries over to the next.
class commands : public ::testing::TestWithParam<command_case> {};

TEST_P(commands, frame_and_reply_handling) {
    const command_case& c = GetParam();
    scripted_worker w(c.answer);
    ASSERT_TRUE(w.opened);
    const std::int32_t result = c.run(*w.api);
    // Because 1 means "0 or more" here, a case cannot demand a result of exactly 1 through this
    // field.
    if (c.result == 1) {
        EXPECT_GE(result, 0);
    } else {
        EXPECT_EQ(result, c.result);
    }
    // Compared for the failing cases too, since the frame has gone out whatever the reply was.
    EXPECT_EQ(w.command_frame(), c.frame);
    if (c.check) c.check(*w.api, w.harness);
}

// Test names may hold only letters, digits and underscores, so "BYPASS OK" becomes "BYPASS_OK".
// Case names must differ in more than punctuation, or two tests would get the same name.
std::string case_name(const ::testing::TestParamInfo<command_case>& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for a negative char.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(each, commands, ::testing::ValuesIn(command_cases), case_name);

}  // namespace
