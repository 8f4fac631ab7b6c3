// The search dialog's rules with a recording view and real search workers
// against simulated adapters on pseudo-terminals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/job_harness.h"
#include "tests/support/recording_view.h"
#include "tools/adapter_sim.h"
#include "ui/core/search_device.h"

namespace {

using ui_core::control;
using ui_core::frmSearchDevice;
using ui_core::window_kind;

// Gives null when the simulator cannot start, so the tests assert on the pointer before they ask
// for its terminal path or trace.
std::unique_ptr<sim::adapter_sim> started_sim(sim::sim_config config = {}) {
    auto adapter = std::make_unique<sim::adapter_sim>(config);
    if (!adapter->start()) return nullptr;
    return adapter;
}

// Such an adapter still receives a probe's bytes, as its trace shows, but the probe ends without a
// find.
sim::sim_config silent() {
    sim::sim_config c;
    c.silent = true;
    return c;
}

// The delay stretches a probe so that a pass hook gets the chance to act in the middle of it.
sim::sim_config slow(int ms) {
    sim::sim_config c;
    c.slow_ms = ms;
    return c;
}

// The main window the probes report to: records every report.
struct report_window {
    // The handler copies the payload, a zero-terminated text, into a string at once, so nothing
    // here depends on the sender's buffer afterwards. It captures this, so the struct has to stay
    // where it was built until the destructor unregisters the window.
    report_window() {
        handle = platform::register_window([this](const platform::copy_data_struct& d) {
            const auto* m = static_cast<const ui_message*>(d.lpData);
            if (m->kind == UI_STATUS) statuses.push_back(reinterpret_cast<const char*>(m->payload));
        });
    }
    ~report_window() { platform::unregister_window(handle); }
    // rfind with start position 0 can match at the very beginning only, so this is a prefix test
    // and not a search within the text.
    bool saw_status_starting(const std::string& prefix) const {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    platform::window_handle handle = 0;
    std::vector<std::string> statuses;
};

// A folder of links named as the test wants, each to a simulated adapter.
struct port_links {
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for several rigs in one process: in process 812 the first folder ends in "ports812_1" and
    // the next in "ports812_2".
    port_links() : dir(::testing::TempDir() + "ports" + std::to_string(::getpid()) + "_" + std::to_string(++count)) {
        ::mkdir(dir.c_str(), 0755);
    }
    // The links have to go first, because rmdir removes an empty folder only. Unlinking takes the
    // link away and leaves the terminal it points to alone.
    ~port_links() {
        for (const std::string& p : made) ::unlink(p.c_str());
        ::rmdir(dir.c_str());
    }
    // The system picks a pseudo-terminal's name, but the search order depends on names, so the
    // test puts a name of its own choice in front of it. A failed symlink is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string link(const std::string& name, const sim::adapter_sim& adapter) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(::symlink(adapter.slave_path().c_str(), path.c_str()), 0);
        made.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> made;
    static inline int count = 0;
};

struct rig {
    core_test::recording_front_end fe;
    report_window main_window;
    port_links links;

    // Returns when the dialog has ended. A test that wants to watch or operate the dialog
    // meanwhile sets fe.each_pass before calling this.
    ui_core::search_result search(bool debug = false) {
        return ui_core::run_search_device(fe, nullptr, main_window.handle, debug);
    }
    // Can be null when the dialog has no view yet, so the pass hooks test for it first.
    core_test::recording_view* view() const { return fe.view_of(window_kind::search_device); }
};

// One sampled state of the dialog, comparable so that repeats can be dropped and an expected state
// looked up.
struct seen {
    std::string label;
    int progress;
    int max;
    bool operator==(const seen& o) const {
        return label == o.label && progress == o.progress && max == o.max;
    }
};

}  // namespace

TEST(search_port_order, sorted_without_case_each_name_once) {
    // The two names sit on either side of the length limit: 128 characters are dropped, 127 are
    // kept. The different letters make it plain which one survived.
    const std::string long_name(128, 'p');
    const std::string longest(127, 'q');
    // In the row on folding, '_' (0x5F) lies between the capitals and the small letters. Folded to
    // lower case it comes before 'a' (0x61), so "port_b" leads; folded to upper case it would
    // follow 'A' (0x41) and the two would swap.
    struct row {
        const char* name;
        std::vector<std::string> in;
        std::vector<std::string> out;
    } rows[] = {
        {"digits sort as characters", {"COM2", "COM10", "COM1"}, {"COM1", "COM10", "COM2"}},
        {"case ignored", {"com3", "COM2", "Com1"}, {"Com1", "COM2", "com3"}},
        {"first spelling wins", {"/dev/ttyUSB0", "/dev/ttyACM0", "/DEV/TTYUSB0"},
         {"/dev/ttyACM0", "/dev/ttyUSB0"}},
        {"exact duplicate", {"COM4", "COM4"}, {"COM4"}},
        {"letters fold to lower case", {"portA", "port_b"}, {"port_b", "portA"}},
        {"over 127 characters dropped", {long_name, longest, "COM1"}, {"COM1", longest}},
        {"paths keep their punctuation", {"/dev/ttyUSB1", "/dev/tty-a", "/dev/ttyACM0"},
         {"/dev/tty-a", "/dev/ttyACM0", "/dev/ttyUSB1"}},
        {"nothing", {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ui_core::sort_port_names(r.in), r.out);
    }
}

TEST(search_dialog, adapter_on_the_second_of_three_ports) {
    rig r;
    auto first = started_sim(silent());
    auto second = started_sim();
    auto third = started_sim();
    ASSERT_TRUE(first && second && third);
    const std::string a = r.links.link("a-port", *first);
    const std::string b = r.links.link("B-port", *second);
    const std::string c = r.links.link("c-port", *third);
    // Handed over out of order. Sorting without case gives a-port, B-port, c-port, whereas a plain
    // byte comparison would put B-port first and the silent adapter would not be probed at all.
    r.fe.ports = {c, a, b};
    std::vector<seen> states;
    bool set_while_shown = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr) return;
        // Latched over the passes, because the global form pointer is set only during the run and
        // is null again by the time the search has returned.
        set_while_shown = set_while_shown || (frmSearchDevice != nullptr && v->shown);
        const seen now{v->text(control::lbMsg), v->gauge_progress(control::cgProcess),
                       v->gauge_max(control::cgProcess)};
        // The hook runs many times in one state, so a sample is kept only when it differs from the
        // last one.
        if (states.empty() || !(states.back() == now)) states.push_back(now);
    };
    const ui_core::search_result found = r.search();
    EXPECT_TRUE(set_while_shown);
    EXPECT_EQ(frmSearchDevice, nullptr);
    EXPECT_EQ(found.PortName, b);
    // The simulator was started with a default configuration, so a default one also supplies the
    // expected names.
    EXPECT_EQ(found.DeviceName, sim::sim_config{}.model);
    EXPECT_EQ(found.FuncName, sim::sim_config{}.func);
    // The traces prove which ports were touched: the silent first one was probed, and the find on
    // the second ended the search before the third.
    EXPECT_FALSE(first->trace().empty());
    EXPECT_TRUE(third->trace().empty());
    // The gauge shows how many ports are already done, out of the total: 0 of 3 during the first
    // probe, 1 of 3 during the second. The checks look for these states among the samples and
    // allow others between them.
    const seen probing_first{"탐색 포트 : " + a, 0, 3};
    const seen probing_second{"탐색 포트 : " + b, 1, 3};
    EXPECT_NE(std::find(states.begin(), states.end(), probing_first), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), probing_second), states.end());
    // The probe's reports go to the main window.
    EXPECT_NE(std::find(r.main_window.statuses.begin(), r.main_window.statuses.end(),
                        "found qz-jtag " + b + " (qzload state)"),
              r.main_window.statuses.end());
    EXPECT_TRUE(r.fe.messages.empty());
    EXPECT_TRUE(r.fe.errors.empty());
}

TEST(search_dialog, the_timer_is_off_while_a_probe_runs_and_on_again_after_one_without_result) {
    rig r;
    auto first = started_sim(silent());
    auto second = started_sim(silent());
    ASSERT_TRUE(first && second);
    r.fe.ports = {r.links.link("a", *first), r.links.link("b", *second)};
    std::vector<int> timers;
    bool on_during_probe = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr) return;
        // Copied at each pass, so the last copy holds the whole history once the search is over.
        timers = v->timer_history;
        // A set JtagApi marks a running probe. With the timer on at that moment, another tick
        // could arrive before the probe had completed.
        on_during_probe = on_during_probe ||
                          (frmSearchDevice->JtagApi != nullptr && v->timer_on(control::tmProcess));
    };
    const ui_core::search_result found = r.search();
    EXPECT_EQ(found.PortName, "");
    EXPECT_FALSE(on_during_probe);
    // On at creation; off at each of three ticks (two probes, then the end);
    // on again after each probe that found nothing.
    EXPECT_EQ(timers, (std::vector<int>{100, 0, 100, 0, 100, 0}));
    EXPECT_FALSE(first->trace().empty());
    EXPECT_FALSE(second->trace().empty());
}

// A probe sends each command once: an adapter that shows its prompt and
// answers no command ends the search on its port with empty names.
TEST(search_dialog, a_probe_sends_an_unanswered_command_once) {
    rig r;
    sim::sim_config deaf;
    deaf.drop_every = 1;
    auto adapter = started_sim(deaf);
    auto later = started_sim();
    ASSERT_TRUE(adapter && later);
    const std::string a = r.links.link("a", *adapter);
    r.fe.ports = {a, r.links.link("b", *later)};
    const ui_core::search_result found = r.search();
    EXPECT_EQ(found.PortName, a);
    EXPECT_EQ(found.DeviceName, "");
    EXPECT_EQ(found.FuncName, "");
    EXPECT_EQ(adapter->trace(), (std::vector<std::string>{"", "RST"}));
    EXPECT_TRUE(later->trace().empty());
    ASSERT_FALSE(r.main_window.statuses.empty());
    EXPECT_EQ(r.main_window.statuses.back(), "serial port error stop");
}

// The rig's port list is left as it starts, empty. The dialog still has to come to an end by
// itself, with empty results and no message.
TEST(search_dialog, no_ports_ends_at_the_first_tick_without_a_probe) {
    rig r;
    const ui_core::search_result found = r.search();
    EXPECT_EQ(found.PortName, "");
    EXPECT_EQ(found.DeviceName, "");
    EXPECT_EQ(found.FuncName, "");
    EXPECT_TRUE(r.main_window.statuses.empty());
    EXPECT_TRUE(r.fe.messages.empty());
}

TEST(search_dialog, the_same_port_in_two_cases_is_probed_once) {
    rig r;
    auto lower = started_sim(silent());
    auto upper = started_sim();
    ASSERT_TRUE(lower && upper);
    // Two links to two different adapters whose names differ in case only. The first spelling is
    // kept, and that one is silent; the dropped one would answer, so a second probe would show up
    // both in the result and in its trace.
    r.fe.ports = {r.links.link("port", *lower), r.links.link("PORT", *upper)};
    const ui_core::search_result found = r.search();
    EXPECT_EQ(found.PortName, "");
    EXPECT_FALSE(lower->trace().empty());
    EXPECT_TRUE(upper->trace().empty());
    // Debug off: a probe that finds nothing reports nothing.
    EXPECT_TRUE(r.main_window.statuses.empty());
}

TEST(search_dialog, stop_before_the_first_tick_and_between_probes_does_nothing) {
    rig r;
    auto first = started_sim(silent());
    auto second = started_sim();
    ASSERT_TRUE(first && second);
    const std::string a = r.links.link("a", *first);
    const std::string b = r.links.link("b", *second);
    r.fe.ports = {a, b};
    // Each click happens once, and the flags are checked afterwards: without them the test would
    // also pass if the moment it waits for never came.
    bool before_tick = false, between = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr) return;
        if (!before_tick && frmSearchDevice->FirstTick == 1) {
            v->click(control::btnStop);
            before_tick = true;
        }
        // Progress 1 with no worker is the gap after the first port's probe and before the second
        // port's. A stop that counted here would leave the result empty instead of giving the
        // second port.
        if (!between && v->gauge_progress(control::cgProcess) == 1 &&
            frmSearchDevice->JtagApi == nullptr) {
            v->click(control::btnStop);
            between = true;
        }
    };
    const ui_core::search_result found = r.search();
    EXPECT_TRUE(before_tick);
    EXPECT_TRUE(between);
    EXPECT_EQ(found.PortName, b);
}

TEST(search_dialog, stop_while_the_adapter_is_found_leaves_the_results_empty) {
    rig r;
    auto adapter = started_sim(slow(40));
    ASSERT_TRUE(adapter);
    r.fe.ports = {r.links.link("a", *adapter)};
    bool stopped = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        // The worker's report of the find reaches the main window before the dialog takes over the
        // result. Pressing stop in that gap shows that a stop wins over a find already made.
        if (v != nullptr && !stopped && r.main_window.saw_status_starting("found qz-jtag")) {
            v->click(control::btnStop);
            stopped = true;
        }
    };
    const ui_core::search_result found = r.search();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(found.PortName, "");
    EXPECT_EQ(found.DeviceName, "");
    EXPECT_EQ(found.FuncName, "");
}

TEST(search_dialog, the_close_box_acts_as_stop_while_a_probe_runs) {
    rig r;
    auto adapter = started_sim(slow(40));
    ASSERT_TRUE(adapter);
    r.fe.ports = {r.links.link("a", *adapter)};
    bool closed = false, stayed = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        // Waits for a running probe and acts on it once.
        if (v == nullptr || closed || frmSearchDevice->JtagApi == nullptr) return;
        closed = true;
        v->close();
        // Still up: it ends through the probe's completion.
        stayed = v->result == ui_core::mrNone && frmSearchDevice->JtagApi != nullptr &&
                 frmSearchDevice->JtagApi->Terminated();
    };
    const ui_core::search_result found = r.search();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(found.PortName, "");
}

TEST(search_dialog, the_close_box_without_a_probe_ends_at_once) {
    rig r;
    auto adapter = started_sim();
    ASSERT_TRUE(adapter);
    r.fe.ports = {r.links.link("a", *adapter)};
    bool timer_off = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        // FirstTick at 1 means that no tick has started a probe yet, so there is no completion to
        // wait for and the close itself has to switch the timer off. The adapter would answer if
        // probed, which makes its empty trace and the empty result meaningful.
        if (v == nullptr || frmSearchDevice->FirstTick != 1) return;
        v->close();
        timer_off = !v->timer_on(control::tmProcess);
    };
    const ui_core::search_result found = r.search();
    EXPECT_TRUE(timer_off);
    EXPECT_EQ(found.PortName, "");
    EXPECT_TRUE(adapter->trace().empty());
}

TEST(search_dialog, debug_gives_every_probe_its_receive_dump) {
    rig r;
    auto adapter = started_sim();
    ASSERT_TRUE(adapter);
    const std::string a = r.links.link("a", *adapter);
    r.fe.ports = {a};
    // The same kind of search as above but with debug on, which adds the received bytes to the
    // status reports even though the probe succeeds.
    const ui_core::search_result found = r.search(true);
    EXPECT_EQ(found.PortName, a);
    EXPECT_TRUE(r.main_window.saw_status_starting("read size = "));
    EXPECT_TRUE(r.main_window.saw_status_starting("RX : "));
}
