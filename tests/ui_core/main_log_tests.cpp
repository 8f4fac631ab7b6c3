// The main window's log with a recording view: the lines of a burst of
// reports reach the log control together after a short delay while the
// state line changes at once; the end of a job, a stop, a close, a search
// and the module dialog bring it up to date; the delay follows what the
// last update cost. Each report taken on its way in gives the text that one
// append per line makes, which the log must equal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_view.h"
#include "tests/support/report_records.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_core/core_test_support.h"
#include "tools/adapter_sim.h"
#include "ui/core/main_window.h"
#include "ui/core/module_update.h"
#include "ui/core/program.h"

namespace {

using core_test::last_line;
using core_test::pattern;
using core_test::recording_view;
using ui_core::control;
using ui_core::window_kind;
using namespace std::chrono_literals;

// The main window as the program builds it, over recording views in a
// program folder of its own, with every line its reports add kept in
// arrival order.
struct log_rig {
    log_rig() {
        fe.folder = folder.path();
        run = std::make_unique<ui_core::program>(fe);
        view().on_report = [this](const platform::copy_data_struct& d) {
            if (const std::optional<std::string> line = test_support::log_line_of(d.lpData, d.cbData))
                reported.push_back(*line);
        };
    }
    ~log_rig() { run.reset(); }
    recording_view& view() { return static_cast<recording_view&>(run->main_view()); }
    ui_core::TfrmMain& form() { return run->main(); }
    bool send(const ui_message& m) {
        return platform::send_copy_data(view().handle(), test_support::copy_data_of(m));
    }
    // The log as one append per reported line leaves it, from empty.
    std::string per_line() const {
        std::string text;
        for (std::size_t i = 0; i < reported.size(); ++i) text += (i ? "\n" : "") + reported[i];
        return text;
    }
    void found(const sim::adapter_sim& adapter) {
        view().set_text(control::edDeviceName, "VO-DIZI-DED");
        view().set_text(control::edPortName, adapter.slave_path());
        view().set_text(control::edImageName, folder.path("image.bin"));
    }
    void write(const std::string& name, const std::string& bytes) const { folder.write(name, bytes); }
    int log_changes() { return view().changes[control::meLog]; }
    bool wait_idle() {
        return fe.run_until([this] { return form().JtagApi == nullptr; });
    }

    test_support::temp_folder folder;
    core_test::recording_front_end fe;
    std::unique_ptr<ui_core::program> run;
    std::vector<std::string> reported;
};

}  // namespace

TEST(main_log, a_burst_of_lines_reaches_the_log_in_one_change_after_a_delay) {
    log_rig rig;
    rig.fe.hold_posted = true;
    const std::size_t posts = rig.fe.post_delays_ms.size();
    ASSERT_TRUE(rig.send(test_support::text_record(UI_STATUS, "flash verify")));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(rig.send(test_support::text_record(UI_LOG, "F:0000-" + std::to_string(16 * i))));
    // The state line at once; the log control not yet; one flush for the burst.
    EXPECT_EQ(rig.view().text(control::edCurrentState), "flash verify");
    EXPECT_EQ(rig.log_changes(), 0);
    EXPECT_EQ(rig.view().text(control::meLog), "");
    ASSERT_EQ(rig.fe.post_delays_ms.size(), posts + 1);
    EXPECT_EQ(rig.fe.post_delays_ms.back(), ui_core::kLogFlushMinDelayMs);

    rig.fe.hold_posted = false;
    ASSERT_TRUE(rig.fe.run_until([&] { return rig.log_changes() > 0; }));
    EXPECT_EQ(rig.log_changes(), 1);
    EXPECT_EQ(rig.view().lines[control::meLog], 51);
    EXPECT_EQ(rig.view().text(control::meLog), rig.per_line());

    // A line after the flush waits for one of its own.
    ASSERT_TRUE(rig.send(test_support::text_record(UI_LOG, "")));
    ASSERT_TRUE(rig.send(test_support::text_record(UI_STATUS, "flash verify end")));
    EXPECT_EQ(rig.fe.post_delays_ms.size(), posts + 2);
    ASSERT_TRUE(rig.fe.run_until([&] { return rig.log_changes() > 1; }));
    EXPECT_EQ(rig.log_changes(), 2);
    EXPECT_EQ(rig.view().text(control::meLog), rig.per_line());
}

// No flush of its own comes while the job runs (posted calls are held):
// the job's end alone must bring the log up to date.
TEST(main_log, after_a_job_a_stop_and_a_close_the_log_has_every_reported_line) {
    enum class ending { runs_out, stop, close };
    struct row {
        const char* name;
        ending end;
        const char* last;
    };
    const row rows[] = {{"verify_of_a_wrong_image_to_its_end", ending::runs_out, "flash verify end"},
                        {"verify_stopped", ending::stop, "user stop"},
                        {"window_closed_mid_verify", ending::close, "user stop"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config slow;
        slow.slow_ms = 1;
        sim::adapter_sim adapter(slow);  // erased: every piece of the image differs
        ASSERT_TRUE(adapter.start());
        log_rig rig;
        rig.found(adapter);
        rig.write("image.bin", pattern(32 * 64));
        rig.fe.hold_posted = true;
        rig.view().click(control::btnVerifyFlash);
        ASSERT_NE(rig.form().JtagApi, nullptr);
        if (r.end != ending::runs_out) {
            ASSERT_TRUE(rig.fe.run_until([&] { return rig.view().gauge_progress(control::cgProcess) >= 4; }));
            EXPECT_GT(rig.reported.size(), 8u);
            EXPECT_EQ(rig.log_changes(), 0);
            if (r.end == ending::stop)
                rig.view().click(control::btnStop);
            else
                EXPECT_FALSE(rig.form().close_query());
        }
        ASSERT_TRUE(rig.wait_idle());
        EXPECT_EQ(rig.log_changes(), 1);
        EXPECT_EQ(rig.view().text(control::meLog), rig.per_line());
        EXPECT_EQ(last_line(rig.view().text(control::meLog)), r.last);
        if (r.end == ending::runs_out) {
            int mismatch_lines = 0;
            for (const std::string& line : rig.reported)
                mismatch_lines += line.rfind("F:", 0) == 0 || line.rfind("I:", 0) == 0;
            EXPECT_EQ(mismatch_lines, 2 * 32 * 64 / 16);
        }
        if (r.end == ending::close) {
            rig.fe.hold_posted = false;
            ASSERT_TRUE(rig.fe.run_until([&] { return rig.view().result != ui_core::mrNone; }));
            EXPECT_EQ(rig.view().text(control::meLog), rig.per_line());
        }
    }
}

TEST(main_log, a_search_and_the_module_dialog_leave_the_log_up_to_date) {
    sim::sim_config module_state;
    module_state.state = 2;
    module_state.slow_ms = 1;
    sim::adapter_sim adapter(module_state);
    ASSERT_TRUE(adapter.start());
    log_rig rig;
    rig.fe.ports = {adapter.slave_path()};
    rig.fe.hold_posted = true;
    rig.view().click(control::btnSearchDevice);
    EXPECT_EQ(rig.view().text(control::edPortName), adapter.slave_path());
    EXPECT_EQ(rig.view().text(control::meLog), rig.per_line() + "\nqz-jtag ready");
    ASSERT_EQ(rig.reported.size(), 1u);
    EXPECT_EQ(rig.reported[0], "found qz-jtag " + adapter.slave_path() + " (qzmodule state)");

    // A module write stopped: the dialog stays until it is closed, and its
    // status lines are in the main window's log when it has gone.
    ::mkdir(rig.folder.path("vozuzize").c_str(), 0755);
    ::mkdir(rig.folder.path("vozuzize/alpha").c_str(), 0755);
    rig.write("vozuzize/alpha/module.info", "alpha\n");
    rig.write("vozuzize/alpha/module.bin", pattern(32 * 200));
    std::vector<std::string> module_lines;
    bool clicked = false, stopped = false;
    rig.fe.each_pass = [&] {
        recording_view* dialog = rig.fe.view_of(window_kind::module_update);
        if (dialog == nullptr || !dialog->shown) return;
        if (!clicked) {
            clicked = true;
            dialog->on_report = [&](const platform::copy_data_struct& d) {
                const std::optional<ui_report> report = decode_ui_message(d.lpData, d.cbData);
                if (report && report->kind == UI_STATUS) module_lines.push_back(report->text);
            };
            dialog->click(control::btnWriteFlash);
        } else if (!stopped && dialog->gauge_progress(control::cgProcess) >= 4) {
            stopped = true;
            dialog->click(control::btnStop);
        } else if (stopped && dialog->text(control::edCurrentState) == "user stop") {
            dialog->close();
        }
    };
    const std::string before = rig.view().text(control::meLog);
    rig.view().click(control::btnSelectModule);
    rig.fe.each_pass = nullptr;
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(module_lines.empty());
    EXPECT_EQ(module_lines.back(), "user stop");
    std::string expected = before;
    for (const std::string& line : module_lines) expected += "\n" + line;
    EXPECT_EQ(rig.view().text(control::meLog), expected);
}

TEST(main_log, the_next_flush_waits_longer_after_a_slow_one) {
    log_rig rig;
    rig.fe.hold_posted = true;
    rig.form().AddLog("one", 0);
    // Nothing measured yet.
    EXPECT_EQ(rig.fe.post_delays_ms.back(), ui_core::kLogFlushMinDelayMs);
    // A flush of 60 ms or more: the longest wait.
    rig.view().on_append_lines = [] { std::this_thread::sleep_for(60ms); };
    rig.fe.run_posted_now();
    rig.form().AddLog("two", 0);
    EXPECT_EQ(rig.fe.post_delays_ms.back(), ui_core::kLogFlushMaxDelayMs);
    // 10 ms or more: the factor's share of it, within the bounds.
    rig.view().on_append_lines = [] { std::this_thread::sleep_for(10ms); };
    rig.fe.run_posted_now();
    rig.form().AddLog("three", 0);
    EXPECT_GE(rig.fe.post_delays_ms.back(), 10 * ui_core::kLogFlushCostFactor);
    EXPECT_LE(rig.fe.post_delays_ms.back(), ui_core::kLogFlushMaxDelayMs);
    rig.view().on_append_lines = nullptr;
    rig.form().FlushLog();
    EXPECT_EQ(rig.view().text(control::meLog), "one\ntwo\nthree");
    EXPECT_EQ(rig.fe.post_delays_ms.size(), 3u);
}
