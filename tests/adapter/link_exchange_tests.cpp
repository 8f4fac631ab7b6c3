// The command exchange, the wake-up and the receive dump on a real
// pseudo-terminal, against a scripted peer on its master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/adapter/off_gui.h"
#include "tests/support/job_harness.h"
#include "tests/support/pty_peer.h"

using namespace std::chrono_literals;
using link_test::run_off_gui;
using test_support::peer_answer;

namespace {

const std::string ACK_TIME_OVER = "serial ack time over";
constexpr std::uint32_t LONG_TIMEOUT_MS = 10000;  // never reached by a passing case
// Cases that expect a time-out wait this long in full, once for each attempt, so it stays small.
constexpr std::uint32_t SHORT_TIMEOUT_MS = 30;
// Long enough for an answer on a loaded machine, short enough to wait out.
constexpr std::uint32_t RETRY_TIMEOUT_MS = 200;

// One piece, no gap, and the line stays up afterwards. The three values are the pieces, the
// milliseconds between them and whether the peer then hangs up.
peer_answer say(std::string bytes) { return peer_answer{{std::move(bytes)}, 0, false}; }
peer_answer silence() { return peer_answer{}; }

// One worker (never started) whose port is the slave of a scripted peer.
struct link_rig {
    // With the default of one attempt, a time-out leaves exactly one log line and one frame, which
    // many cases count on.
    explicit link_rig(std::vector<peer_answer> script, std::int32_t retry_count = 1)
        : peer(std::move(script)), w(std::make_unique<c_qz_jtag_api>(true)) {
        w->set_window(h.window);
        w->set_retry_count(retry_count);
    }

    // Kept apart from the constructor so that a case can use a worker whose port was never opened.
    // The steps run in order and stop at the first failure: serial_open succeeds above 0,
    // serial_setup at exactly 0.
    bool open() {
        return peer.ok() && serial_open(w->port, peer.slave_path().c_str()) > 0 &&
               serial_setup(w->port, 115200, 8, 'n') == 0;
    }

    int command(const std::string& text, std::uint32_t timeout_ms, int prompt_only) {
        return run_off_gui(h, [&] {
            return w->send_command(text.data(), static_cast<int>(text.size()), timeout_ms, prompt_only);
        });
    }

    int wake() {
        return run_off_gui(h, [&] { return w->wake_adapter(); });
    }

    // Reads up to the first NUL, so the reply parser must have terminated the buffer. The '%' and
    // the CR around a reply are not part of it.
    std::string reply_line() const { return std::string(w->reply_buf); }

    // Members are destroyed in reverse order: w goes first, while the peer behind its port and the
    // window it was given still exist. Keep h and peer above w.
    test_support::job_harness h;
    test_support::pty_peer peer;
    std::unique_ptr<c_qz_jtag_api> w;
};

// Leaves the parsers inside a unit, as an earlier exchange could have.
void feed(c_qz_jtag_api& w, const std::string& to_prompt, const std::string& to_reply) {
    // The bytes go straight into the parsers, past the port, so no purge can remove their effect;
    // only a parser reset can.
    for (char c : to_prompt) w.parse_prompt(static_cast<std::uint8_t>(c));
    for (char c : to_reply) w.parse_reply(static_cast<std::uint8_t>(c));
}

std::vector<std::string> repeat(const std::string& s, std::size_t n) { return std::vector<std::string>(n, s); }

}  // namespace

// A retry count of 0 or below gives -2, the same result as running out of attempts, but without a
// frame or a log line.
TEST(send_command, no_attempts_send_nothing_and_report_nothing) {
    for (std::int32_t retries : {0, -3}) {
        SCOPED_TRACE("retry_count " + std::to_string(retries));
        link_rig rig({say("!DOVIVA>")}, retries);
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.command("GM", LONG_TIMEOUT_MS, 1), -2);
        EXPECT_FALSE(rig.peer.wait_frames(1, 50ms));
        EXPECT_TRUE(rig.h.reports.empty());
    }
}

// An empty script means the peer answers nothing. Three attempts of 30 ms each give three log
// lines and three identical frames, then -2. The size check on reports shows that nothing besides
// those log lines was posted.
TEST(send_command, every_attempt_that_times_out_is_logged_and_resent) {
    link_rig rig({}, 3);
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.command("GM", SHORT_TIMEOUT_MS, 1), -2);
    EXPECT_EQ(rig.h.logs(), repeat(ACK_TIME_OVER, 3));
    EXPECT_EQ(rig.h.reports.size(), 3u);
    // The command can return before the peer has taken in the last frame, so wait for it before
    // comparing.
    ASSERT_TRUE(rig.peer.wait_frames(3, 2s));
    EXPECT_EQ(rig.peer.frames(), repeat(":GM\r", 3));
}

// The first attempt uses up the silence and the second gets the prompt: one log line, two frames.
// The success does not withdraw the line already logged.
TEST(send_command, a_later_attempt_can_succeed) {
    link_rig rig({silence(), say("!DOVIVA>")}, 3);
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.command("RST", RETRY_TIMEOUT_MS, 1), PROMPT_LOADER);
    EXPECT_EQ(rig.h.logs(), repeat(ACK_TIME_OVER, 1));
    EXPECT_EQ(rig.peer.frames(), repeat(":RST\r", 2));
}

TEST(send_command, frame_is_colon_text_cr_in_one_write) {
    struct row {
        const char* name;
        std::string text;
    };
    // The longest text has 8190 characters; with the colon and the CR the frame is 8192 bytes.
    // Empty text is still a valid frame, ":\r".
    const row rows[] = {
        {"plain command", "DETECT 0x0"},
        {"empty text", ""},
        {"longest text", std::string(8190, 'B')},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        link_rig rig({say("!DOVIVA>")});
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.command(r.text, LONG_TIMEOUT_MS, 1), PROMPT_LOADER);
        EXPECT_EQ(rig.peer.frames(), std::vector<std::string>{":" + r.text + "\r"});
    }
}

TEST(send_command, length_outside_the_frame_sends_nothing) {
    // Larger than the 8191 of the row just over the limit, so that pointer and length describe
    // real memory.
    const std::string text(8192, 'B');
    struct row {
        const char* name;
        const char* text;
        int length;
    };
    // These are refused with -1 before anything is sent, and the three attempts make no
    // difference. INT_MAX matters because adding the two framing bytes to it would overflow an
    // int, so the length has to be checked before any such sum.
    const row rows[] = {
        {"negative length", text.data(), -1},
        {"one over the longest text", text.data(), 8191},
        {"largest int", text.data(), INT_MAX},
        {"no text with a length", nullptr, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        link_rig rig({say("!DOVIVA>")}, 3);
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(run_off_gui(rig.h, [&] { return rig.w->send_command(r.text, r.length, LONG_TIMEOUT_MS, 1); }),
                  -1);
        EXPECT_FALSE(rig.peer.wait_frames(1, 50ms));
        EXPECT_TRUE(rig.h.reports.empty());
    }
}

// A bare CR makes the peer spend its one scripted answer early, leaving a complete prompt and
// reply in the receive queue. If the purge were dropped, GM would take that old prompt and return
// PROMPT_LOADER instead of timing out.
TEST(send_command, stale_bytes_are_purged_before_the_frame) {
    link_rig rig({say("!DOVIVA>%OK\r")});
    ASSERT_TRUE(rig.open());
    const char cr = '\r';
    ASSERT_EQ(serial_write(rig.w->port, &cr, 1), 1);
    // Wait for the whole answer, 8 bytes of prompt and 4 of reply. Bytes arriving after the purge
    // would count as a fresh answer and spoil the case.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (serial_rx_count(rig.w->port) < 12 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(serial_rx_count(rig.w->port), 12);
    EXPECT_EQ(rig.command("GM", SHORT_TIMEOUT_MS, 1), -2);
    EXPECT_EQ(rig.h.logs(), repeat(ACK_TIME_OVER, 1));
}

TEST(send_command, a_unit_begun_before_the_frame_does_not_count) {
    struct row {
        const char* name;
        std::string answer;
        int prompt_only;
    };
    // Each answer would complete what feed began: "!DOV" with "IVA>", or "%" with "OK\r". In the
    // second row the prompt is whole, but with prompt_only 0 a reply line is needed too, so the
    // exchange still times out.
    const row rows[] = {
        {"prompt word begun earlier", "IVA>", 1},
        {"reply line begun earlier", "OK\r!DOVIVA>", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        link_rig rig({say(r.answer)});
        ASSERT_TRUE(rig.open());
        feed(*rig.w, "!DOV", "%");
        EXPECT_EQ(rig.command("GM", SHORT_TIMEOUT_MS, r.prompt_only), -2);
    }
}

namespace {

struct answer_row {
    const char* name;
    std::string answer;
    int prompt_only;
    int result;
    std::string reply;  // reply_buf afterwards, for the rows that succeed
};

}  // namespace

// Each answer is also sent in two pieces split at every position, a few
// milliseconds apart, so that it reaches the exchange in separate reads.
TEST(send_command, answers_in_any_pieces) {
    // With prompt_only 0 both units are needed, in either order, and whichever ends last sets the
    // result: the prompt code at '>', or 0 at the CR. With prompt_only 1 the reply parser still
    // runs, which is why "junk" ends up in reply_buf.
    const answer_row rows[] = {
        {"prompt-only, loader prompt", "!DOVIVA>", 1, PROMPT_LOADER, ""},
        {"prompt-only, module prompt", "!VOZUZIZE>", 1, PROMPT_MODULE, ""},
        {"prompt-only, noise first", "xx\r\n%junk\r!DOVIVA>", 1, PROMPT_LOADER, "junk"},
        {"prompt-only, reply line alone times out", "%OK\r\n", 1, -2, ""},
        {"prompt-only, unknown word times out", "!FOO>", 1, -2, ""},
        {"reply then prompt: the prompt code at the '>'", "%OK\r\n!VOZUZIZE>", 0, PROMPT_MODULE, "OK"},
        {"prompt then reply: 0 at the CR", "!DOVIVA>%BYPASS OK\r", 0, 0, "BYPASS OK"},
        {"bytes after success are not parsed", "%OK\r!DOVIVA>%EXTRA\r", 0, PROMPT_LOADER, "OK"},
        {"reply line alone times out", "%OK\r\n", 0, -2, ""},
        {"prompt alone times out", "!DOVIVA>", 0, -2, ""},
    };
    for (const answer_row& r : rows) {
        // Position 0 stands for the unsplit answer, so neither piece is ever empty. "!FOO>" runs
        // five times: whole, then split after 1, 2, 3 and 4 bytes.
        for (std::size_t at = 0; at < r.answer.size(); ++at) {
            SCOPED_TRACE(std::string(r.name) + ", split at " + std::to_string(at));
            peer_answer a = say(r.answer);
            if (at > 0) a = peer_answer{{r.answer.substr(0, at), r.answer.substr(at)}, 3, false};
            link_rig rig({a});
            ASSERT_TRUE(rig.open());
            // Rows that must time out wait 50 ms, well beyond the 3 ms gap, so both pieces
            // normally arrive within the attempt and it fails on content.
            const std::uint32_t timeout = r.result == -2 ? SHORT_TIMEOUT_MS + 20 : LONG_TIMEOUT_MS;
            ASSERT_EQ(rig.command("BYPASS", timeout, r.prompt_only), r.result);
            // 0 counts as success here: it is the result when the reply line comes last.
            if (r.result >= 0) {
                EXPECT_EQ(rig.reply_line(), r.reply);
                EXPECT_TRUE(rig.h.logs().empty());
            } else {
                EXPECT_EQ(rig.h.logs(), repeat(ACK_TIME_OVER, 1));
            }
        }
    }
}

TEST(send_command, stop_request_ends_the_exchange_at_the_next_serial_call) {
    link_rig rig({}, 3);
    ASSERT_TRUE(rig.open());
    // Waiting for the frame makes sure the stop lands while the exchange is waiting for its
    // answer, not before it has sent.
    std::thread stopper([&] {
        if (rig.peer.wait_frames(1, 5s)) rig.w->Terminate();
    });
    // EXPECT rather than ASSERT, because returning early with the thread still joinable would end
    // the whole test program. The result is -1 without a log line, so a stop is neither treated as
    // a time-out nor retried.
    EXPECT_EQ(rig.command("ERASE 0x0", LONG_TIMEOUT_MS, 0), -1);
    stopper.join();
    EXPECT_TRUE(rig.h.reports.empty());
    EXPECT_EQ(rig.peer.frames().size(), 1u);
}

TEST(send_command, stop_raised_before_the_exchange_ends_it_after_the_purge) {
    link_rig rig({say("!DOVIVA>")}, 3);
    ASSERT_TRUE(rig.open());
    rig.w->Terminate();
    EXPECT_EQ(rig.command("GM", LONG_TIMEOUT_MS, 1), -1);
    EXPECT_FALSE(rig.peer.wait_frames(1, 50ms));
    EXPECT_TRUE(rig.h.reports.empty());
}

TEST(send_command, serial_failures_give_minus_one_without_waiting) {
    {
        SCOPED_TRACE("port not open");
        link_rig rig({}, 3);
        EXPECT_EQ(rig.command("GM", LONG_TIMEOUT_MS, 1), -1);
        EXPECT_EQ(rig.wake(), -1);
        EXPECT_TRUE(rig.h.reports.empty());
    }
    {
        SCOPED_TRACE("no serial record");
        link_rig rig({}, 3);
        serial_free(rig.w->port);
        rig.w->port = nullptr;
        EXPECT_EQ(rig.command("GM", LONG_TIMEOUT_MS, 1), -1);
        EXPECT_EQ(rig.wake(), -1);
    }
    {
        SCOPED_TRACE("adapter hangs up mid-answer");
        link_rig rig({peer_answer{{"%PAR"}, 0, true}}, 3);
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.command("MODEL", LONG_TIMEOUT_MS, 0), -1);
        EXPECT_TRUE(rig.h.logs().empty());
    }
    {
        // The master of a pseudo-terminal whose slave has closed: its ioctls
        // still answer and only poll() shows the hang-up, which the exchange
        // must see well within a command's time-out, not as an unanswered try.
        SCOPED_TRACE("hang-up that only poll shows");
        test_support::job_harness h;
        c_qz_jtag_api w(true);
        w.set_window(h.window);
        w.set_retry_count(1);
        ASSERT_GT(serial_open(w.port, "/dev/ptmx"), 0);
        const int master = static_cast<int>(w.port->handle);
        char name[128] = {};
        ASSERT_EQ(unlockpt(master), 0);
        ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        ::close(slave);
        EXPECT_EQ(run_off_gui(h, [&] { return w.cmd_gm(); }), -1);
        EXPECT_TRUE(h.logs().empty());
    }
    {
        SCOPED_TRACE("adapter hangs up on the wake-up");
        link_rig rig({peer_answer{{}, 0, true}});
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.wake(), -1);
    }
}

TEST(wake_adapter, answers_over_the_three_tries) {
    struct row {
        const char* name;
        std::vector<peer_answer> script;
        int result;
        std::size_t crs;
    };
    const std::vector<row> rows = {
        {"loader prompt at once", {say("!DOVIVA>")}, PROMPT_LOADER, 1},
        {"module prompt on the third try", {silence(), silence(), say("!VOZUZIZE>")}, PROMPT_MODULE, 3},
        {"prompt split over two tries", {say("!DOV"), say("IVA>")}, PROMPT_LOADER, 2},
        {"reply lines are no prompt", {say("%OK\r"), say("%OK\r"), say("%OK\r")}, 0, 3},
        {"silence", {}, 0, 3},
        {"first of two prompts in one read", {say("!FOO>!VOZUZIZE>!DOVIVA>")}, PROMPT_MODULE, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        link_rig rig(r.script);
        ASSERT_TRUE(rig.open());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rig.wake(), r.result);
        // Each try pauses 100 ms after its CR before it looks: a lower bound
        // that no load can break.
        EXPECT_GE(std::chrono::steady_clock::now() - start, r.crs * 100ms);
        EXPECT_EQ(rig.peer.frames(), repeat("\r", r.crs));
        EXPECT_TRUE(rig.h.reports.empty());
    }
}

// Unlike send_command, which gives -1 after Terminate, the wake-up still makes its three tries.
TEST(wake_adapter, ignores_the_stop_request) {
    link_rig rig({});
    ASSERT_TRUE(rig.open());
    rig.w->Terminate();
    EXPECT_EQ(rig.wake(), 0);
    EXPECT_EQ(rig.peer.frames(), repeat("\r", 3));
}

TEST(wake_adapter, resets_the_prompt_parser_once_and_leaves_the_reply_parser) {
    link_rig rig({say("IVA>%XY\r")});
    ASSERT_TRUE(rig.open());
    feed(*rig.w, "!DOV", "%AB");
    // "IVA>" would complete the fed "!DOV" if the prompt parser were not reset at the start. The
    // reply parser must still be inside the fed "%AB", with two characters held, because the
    // wake-up does not pass it the received bytes.
    EXPECT_EQ(rig.wake(), 0);
    EXPECT_EQ(rig.w->reply_on, 1);
    EXPECT_EQ(rig.w->reply_len, 2);
}

TEST(wake_adapter, reads_at_most_1024_bytes_a_try) {
    // The prompt behind the first 1024 bytes is purged, not parsed.
    link_rig rig({say(std::string(1500, 'x') + "!DOVIVA>"), say("!VOZUZIZE>")});
    rig.w->set_debug(1);
    ASSERT_TRUE(rig.open());
    // The first answer is 1508 bytes, so 484 of them, prompt included, are left after the first
    // read. Parsing those would give PROMPT_LOADER instead.
    EXPECT_EQ(rig.wake(), PROMPT_MODULE);
    const std::vector<std::string> statuses = rig.h.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "read size = 1024");
    // One size line and 64 lines of 16 bytes for the first read, then one size line and one line
    // for the 10-byte prompt.
    EXPECT_EQ(statuses.size(), 1u + 64u + 1u + 1u);
}

TEST(dump_rx, on_the_wake_up) {
    struct row {
        const char* name;
        std::string answer;
        int result;
        std::vector<std::string> statuses;
    };
    const std::string sixteen("ab {}~\x01\x7f!DOVIVA>", 16);
    const std::vector<row> rows = {
        {"16 bytes, one line",
         sixteen,
         PROMPT_LOADER,
         {"read size = 16", "RX : 61 62 20 7B 7D 7E 01 7F 21 44 4F 56 49 56 41 3E :ab .....!DOVIVA>"}},
        {"17 bytes, two lines",
         sixteen + "\xff",
         PROMPT_LOADER,
         {"read size = 17", "RX : 61 62 20 7B 7D 7E 01 7F 21 44 4F 56 49 56 41 3E :ab .....!DOVIVA>",
          "RX : FF" + std::string(46, ' ') + ":." + std::string(15, ' ')}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        link_rig rig({say(r.answer)});
        rig.w->set_debug(1);
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.wake(), r.result);
        EXPECT_EQ(rig.h.statuses(), r.statuses);
    }
}

TEST(dump_rx, every_read_of_an_exchange_is_dumped) {
    // 20 bytes, sent as 7 and 13. How they are divided among reads is up to timing, so the loop
    // below rebuilds the text from the dump instead of expecting fixed lines.
    const std::string answer = "%BYPASS OK\r\n!DOVIVA>";
    link_rig rig({peer_answer{{answer.substr(0, 7), answer.substr(7)}, 3, false}});
    rig.w->set_debug(1);
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.command("BYPASS", LONG_TIMEOUT_MS, 0), PROMPT_LOADER);
    // Each read: its size, then one line per 16 bytes or part of it.
    std::string seen;
    const std::vector<std::string> statuses = rig.h.statuses();
    for (std::size_t i = 0; i < statuses.size();) {
        const std::string& s = statuses[i];
        ASSERT_EQ(s.rfind("read size = ", 0), 0u) << s;
        const int count = std::stoi(s.substr(12));
        ASSERT_GT(count, 0);
        // Rounds up: 13 bytes take one line, 20 bytes take two.
        const std::size_t lines = static_cast<std::size_t>((count + 15) / 16);
        ASSERT_LE(i + lines, statuses.size() - 1);
        for (std::size_t l = 1; l <= lines; ++l) {
            const std::string& line = statuses[i + l];
            ASSERT_EQ(line.size(), 70u);
            // The last line may be partly filled: of 20 bytes the second line holds 4, and the
            // padding after them must not be added to seen.
            const int in_line = std::min(16, count - static_cast<int>(l - 1) * 16);
            seen += line.substr(54, static_cast<std::size_t>(in_line));
        }
        i += 1 + lines;
    }
    // The CR and LF show up as dots in the text column.
    EXPECT_EQ(seen, "%BYPASS OK..!DOVIVA>");
}

TEST(dump_rx, formats) {
    struct row {
        const char* name;
        std::int32_t debug;
        std::string bytes;
        int count;
        std::vector<std::string> statuses;
    };
    std::string all32;
    // Codes 0x60 to 0x7F cross the upper end of what is shown as itself: 'z' (0x7A) still is,
    // while 0x7B and above become dots.
    for (int i = 0; i < 32; ++i) all32 += static_cast<char>(0x60 + i);
    const std::vector<row> rows = {
        {"debug off", 0, "abc", 3, {}},
        {"nothing read", 1, "", 0, {"read size = 0"}},
        {"failed read", 1, "", -1, {"read size = -1"}},
        {"one byte", 1, " ", 1, {"read size = 1", "RX : 20" + std::string(46, ' ') + ": " + std::string(15, ' ')}},
        {"32 bytes, no partial line",
         1,
         all32,
         32,
         {"read size = 32", "RX : 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F :`abcdefghijklmno",
          "RX : 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F :pqrstuvwxyz....."}},
        {"control and high bytes",
         1,
         std::string("\x00\x1f\x80\xfe\x0d\x0a", 6),
         6,
         {"read size = 6", "RX : 00 1F 80 FE 0D 0A" + std::string(31, ' ') + ":......" + std::string(10, ' ')}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::job_harness h;
        c_qz_jtag_api w(true);
        w.set_window(h.window);
        w.set_debug(r.debug);
        run_off_gui(h, [&] {
            w.dump_rx(reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.count);
            return 0;
        });
        EXPECT_EQ(h.statuses(), r.statuses);
        // Index 0 is the size line. A dump line is always 70 characters: 5 for "RX : ", 48 for the
        // hex column, the colon, and 16 for the text column, padded when there are fewer bytes.
        for (std::size_t i = 1; i < h.statuses().size(); ++i) EXPECT_EQ(h.statuses()[i].size(), 70u);
    }
}
