// The wake-up and the command exchange against the simulated adapter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/adapter/off_gui.h"
#include "tests/support/job_harness.h"
#include "tools/adapter_sim.h"

using link_test::run_off_gui;

namespace {

constexpr std::uint32_t COMMAND_TIMEOUT_MS = 1000;
// For exchanges that are meant to fail: all the tries run out, so three of them cost about 90 ms.
constexpr std::uint32_t SHORT_TIMEOUT_MS = 30;
// Long enough for an answer on a loaded machine, short enough to wait out.
constexpr std::uint32_t RETRY_TIMEOUT_MS = 200;

// A worker (never started) with its port open on a simulated adapter.
struct sim_link {
    // Tests must assert started before they use the link, since a constructor cannot return a
    // failure.
    explicit sim_link(sim::sim_config config, std::int32_t retry_count = 3)
        : adapter(std::move(config)), w(std::make_unique<c_qz_jtag_api>(true)) {
        w->set_window(h.window);
        w->set_retry_count(retry_count);
        // The order matters: slave_path() is asked for after the adapter has started, and the port
        // is set up once it is open. A failure skips the steps behind it.
        started = adapter.start() && serial_open(w->port, adapter.slave_path().c_str()) > 0 &&
                  serial_setup(w->port, 115200, 8, 'n') == 0;
    }

    int wake() {
        return run_off_gui(h, [&] { return w->wake_adapter(); });
    }

    // The lambda holds references to the arguments, which stay valid because run_off_gui joins its
    // thread before it returns. The result is a prompt code, 0 when the prompt came before the
    // reply line, or negative on failure.
    int command(const std::string& text, int prompt_only, std::uint32_t timeout_ms = COMMAND_TIMEOUT_MS) {
        return run_off_gui(h, [&] {
            return w->send_command(text.data(), static_cast<int>(text.size()), timeout_ms, prompt_only);
        });
    }

    // The reply's token 1 after a successful exchange.
    std::string token1() {
        // One cut keeps a reply with blanks whole in token 1. The token lies in the reply buffer,
        // so read it before the next command.
        w->split_reply(1);
        return w->tokens[1] != nullptr ? std::string(w->tokens[1]) : std::string("(none)");
    }

    // Declared first and so destroyed last: the worker holds the harness's window and must go
    // before it.
    test_support::job_harness h;
    sim::adapter_sim adapter;
    std::unique_ptr<c_qz_jtag_api> w;
    bool started = false;
};

}  // namespace

TEST(link_on_sim, wake_up_tells_the_two_states) {
    struct row {
        const char* name;
        int state;
        int prompt;
    };
    const row rows[] = {{"loader state", 1, PROMPT_LOADER}, {"module state", 2, PROMPT_MODULE}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        c.state = r.state;
        sim_link link(c);
        ASSERT_TRUE(link.started);
        EXPECT_EQ(link.wake(), r.prompt);
        // The wake-up shows in the trace as one empty frame; a second one would mean that the
        // first prompt was missed.
        EXPECT_EQ(link.adapter.trace(), std::vector<std::string>{""});
    }
}

TEST(link_on_sim, wake_up_without_a_prompt_gives_zero_after_three_tries) {
    for (const char* fault : {"silent", "no prompt"}) {
        SCOPED_TRACE(fault);
        sim::sim_config c;
        (std::string(fault) == "silent" ? c.silent : c.no_prompt) = true;
        sim_link link(c);
        ASSERT_TRUE(link.started);
        EXPECT_EQ(link.wake(), 0);
        EXPECT_EQ(link.adapter.trace(), std::vector<std::string>(3, ""));
    }
}

TEST(link_on_sim, commands_in_both_answer_orders) {
    struct row {
        const char* name;
        bool prompt_first;
        std::string noise;
        // Zero is a success here: the prompt had already passed when the reply line arrived.
        // Callers must test for a negative result, not for a missing prompt code.
        int reply_result;  // what a reply exchange returns
    };
    const row rows[] = {
        {"reply line then prompt", false, "", PROMPT_LOADER},
        {"prompt then reply line", true, "", 0},
        {"noise before every answer", false, "#?\r\n~", PROMPT_LOADER},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        c.prompt_first = r.prompt_first;
        c.noise = r.noise;
        sim_link link(c);
        ASSERT_TRUE(link.started);
        ASSERT_EQ(link.wake(), PROMPT_LOADER);
        EXPECT_EQ(link.command("RST", 1), PROMPT_LOADER);
        EXPECT_EQ(link.command("MODEL", 0), r.reply_result);
        EXPECT_EQ(link.token1(), c.model);
        EXPECT_EQ(link.command("BYPASS", 0), r.reply_result);
        EXPECT_EQ(link.token1(), "OK");
        EXPECT_TRUE(link.h.logs().empty());
        EXPECT_EQ(link.adapter.trace(), (std::vector<std::string>{"", "RST", "MODEL", "BYPASS"}));
    }
}

TEST(link_on_sim, dropped_frames_are_sent_again) {
    sim::sim_config c;
    // The wake-up is not counted: GM is the first command and is answered, FUNC is the second and
    // is dropped, and its repeat is the third and is answered.
    c.drop_every = 2;
    sim_link link(c);
    ASSERT_TRUE(link.started);
    ASSERT_EQ(link.wake(), PROMPT_LOADER);
    EXPECT_EQ(link.command("GM", 1, RETRY_TIMEOUT_MS), PROMPT_LOADER);
    EXPECT_EQ(link.command("FUNC", 0, RETRY_TIMEOUT_MS), PROMPT_LOADER);
    EXPECT_EQ(link.token1(), c.func);
    EXPECT_EQ(link.h.logs(), std::vector<std::string>{"serial ack time over"});
    EXPECT_EQ(link.adapter.trace(), (std::vector<std::string>{"", "GM", "FUNC", "FUNC"}));
}

TEST(link_on_sim, an_adapter_that_drops_everything_times_out) {
    sim::sim_config c;
    c.drop_every = 1;
    sim_link link(c);
    ASSERT_TRUE(link.started);
    ASSERT_EQ(link.wake(), PROMPT_LOADER);
    EXPECT_EQ(link.command("GM", 1, SHORT_TIMEOUT_MS), -2);
    // The retry count is the total number of sends, not of repeats: 3 gives three frames and three
    // log lines.
    EXPECT_EQ(link.h.logs(), std::vector<std::string>(3, "serial ack time over"));
    EXPECT_EQ(link.adapter.trace(), (std::vector<std::string>{"", "GM", "GM", "GM"}));
}

TEST(link_on_sim, hang_up_mid_job_fails_the_next_exchange) {
    sim::sim_config c;
    c.hangup_after = 1;
    sim_link link(c);
    ASSERT_TRUE(link.started);
    ASSERT_EQ(link.wake(), PROMPT_LOADER);
    EXPECT_EQ(link.command("RST", 1), PROMPT_LOADER);
    // A lost line gives -1 at once, unlike the -2 of a timeout, and logs no "serial ack time
    // over".
    EXPECT_EQ(link.command("MODEL", 0), -1);
    EXPECT_TRUE(link.h.logs().empty());
}

TEST(link_on_sim, paced_line_and_debug_dump) {
    sim::sim_config c;
    c.baud = 115200;
    sim_link link(c);
    // Set before the wake-up, because the expected text below begins with the wake-up's prompt.
    link.w->set_debug(1);
    ASSERT_TRUE(link.started);
    ASSERT_EQ(link.wake(), PROMPT_LOADER);
    EXPECT_EQ(link.command("BYPASS", 0), PROMPT_LOADER);
    EXPECT_EQ(link.token1(), "OK");
    // The dump shows every byte received, so all the statuses together hold
    // the wake-up prompt, the reply line and the second prompt.
    std::string chars;
    // The characters of a dump line start at column 54. substr throws std::out_of_range if an "RX
    // : " status is shorter than that.
    for (const std::string& s : link.h.statuses())
        if (s.rfind("RX : ", 0) == 0) chars += s.substr(54);
    // Joining all the lines makes the check independent of how the bytes were grouped into reads.
    // Dropping blanks also removes the real one, so "BYPASS OK" is expected as BYPASSOK.
    std::string squeezed;
    for (char ch : chars)
        if (ch != ' ') squeezed += ch;
    EXPECT_EQ(squeezed, "!DOVIVA>%BYPASSOK..!DOVIVA>");
}
