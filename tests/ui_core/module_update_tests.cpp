// The module dialog's rules: the folder listing, description and image of
// each selection, the reports it takes, and real module writes against the
// simulated adapter in its module state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/recording_view.h"
#include "tests/support/report_records.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_core/core_test_support.h"
#include "tools/adapter_sim.h"
#include "ui/core/error.h"
#include "ui/core/module_update.h"

namespace {

using core_test::frames_starting_with;
using core_test::make_unreadable;
using core_test::pattern;
using ui_core::control;
using ui_core::frmModuleUpdate;
using ui_core::window_kind;

// A program folder of its own, removed with everything in it.
struct app_folder {
    void mkdir(const std::string& name) const {
        std::string so_far = path;
        std::size_t start = 0;
        while (start <= name.size()) {
            const std::size_t slash = name.find('/', start);
            so_far = path + name.substr(0, slash);
            ::mkdir(so_far.c_str(), 0755);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    void write(const std::string& name, const std::string& bytes) const {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos) mkdir(name.substr(0, slash));
        std::ofstream(path + name, std::ios::binary) << bytes;
    }
    void module(const std::string& name, const std::string& image) const {
        write("vozuzize/" + name + "/module.info", "module " + name + "\n");
        write("vozuzize/" + name + "/module.bin", image);
    }
    test_support::temp_folder dir;
    std::string path = dir.path();
};

sim::sim_config module_state(int slow_ms = 0) {
    // State 2 puts the simulator where the module commands expect the adapter to be; the delay
    // slows it down for tests that have to act during a write.
    sim::sim_config c;
    c.state = 2;
    c.slow_ms = slow_ms;
    return c;
}

// The dialog on its own, listed from the folder, as the module command
// leaves it right before it is shown.
struct dialog_rig {
    dialog_rig() : dialog(fe, [this](const std::string& line) { main_log.push_back(line); }) {
        view = fe.create_view(window_kind::module_update, dialog, nullptr);
        dialog.AppPath = folder.path;
    }
    core_test::recording_view& v() { return static_cast<core_test::recording_view&>(*view); }
    std::string memo() { return v().text(control::meModuleInfo); }

    app_folder folder;
    core_test::recording_front_end fe;
    std::vector<std::string> main_log;
    ui_core::TfrmModuleUpdate dialog;
    std::unique_ptr<ui_core::window_view> view;
};

// The module command around a simulated adapter in its module state.
struct write_rig {
    explicit write_rig(sim::sim_config config = module_state()) : adapter(config) {
        started = adapter.start();
    }
    int run(bool debug = false) {
        return ui_core::run_module_update(
            fe, nullptr, folder.path, adapter.slave_path(), debug,
            [this](const std::string& line) { main_log.push_back(line); },
            [this] {
                // The dialog still exists, hidden, while the search runs.
                ++searches;
                dialog_during_search = frmModuleUpdate != nullptr && !view()->shown;
                state_at_ok = view()->text(control::edCurrentState);
                gauge_at_ok = view()->gauge(control::cgProcess);
            });
    }
    core_test::recording_view* view() const { return fe.view_of(window_kind::module_update); }
    // The dialog's write button is clicked once, on the first pass that finds it shown.
    void click_write_once() {
        fe.each_pass = [this, clicked = false]() mutable {
            core_test::recording_view* v = view();
            if (v != nullptr && v->shown && !clicked) {
                v->click(control::btnWriteFlash);
                clicked = true;
            }
        };
    }
    bool logged(const std::string& line) const {
        return std::find(main_log.begin(), main_log.end(), line) != main_log.end();
    }

    app_folder folder;
    sim::adapter_sim adapter;
    bool started = false;
    core_test::recording_front_end fe;
    std::vector<std::string> main_log;
    int searches = 0;
    bool dialog_during_search = false;
    std::string state_at_ok;
    ui_core::gauge_model gauge_at_ok;
};

}  // namespace

TEST(module_list, an_empty_or_missing_folder_lists_nothing_and_has_no_image) {
    dialog_rig r;
    // The module folder was not even created, and the listing must treat that as no modules rather
    // than as an error.
    r.dialog.ListModules();
    EXPECT_TRUE(r.v().items[control::lbModuleList].empty());
    EXPECT_EQ(r.memo(), "제공되는 모듈이 하나도 없습니다.");
    EXPECT_EQ(r.v().gauge_progress(control::cgProcess), 0);
    EXPECT_EQ(r.v().gauge_max(control::cgProcess), 100);
    // Without an image the click ends in a message and no worker is started.
    r.v().click(control::btnWriteFlash);
    EXPECT_EQ(r.fe.messages, std::vector<std::string>{"모듈 이미지가 없습니다."});
    EXPECT_EQ(r.dialog.JtagApi, nullptr);
}

TEST(module_list, only_plain_sub_folders_sorted_and_the_first_shown) {
    dialog_rig r;
    // The modules are created in reverse order, so the expected list cannot come from the order of
    // creation.
    r.folder.write("vozuzize/b_second/module.info", "second\r\n");
    r.folder.write("vozuzize/A_first/module.info", "first\r\n");
    r.folder.write("vozuzize/A_first/module.bin", std::string(40, 'x'));
    r.folder.write("vozuzize/.hidden/module.info", "hidden\r\n");
    r.folder.write("vozuzize/plain-file", "not a module");
    // The link leads to a real module folder. Listing it would show the same module twice, so
    // links are left out even when their target would qualify.
    ASSERT_EQ(::symlink((r.folder.path + "vozuzize/A_first").c_str(),
                        (r.folder.path + "vozuzize/linked").c_str()),
              0);
    r.dialog.ListModules();
    EXPECT_EQ(r.v().items[control::lbModuleList], (std::vector<std::string>{"A_first", "b_second"}));
    EXPECT_EQ(r.v().current_row(control::lbModuleList), 0);
    // The CRLF at the end of the description does not leave an empty line in the memo.
    EXPECT_EQ(r.memo(), "first");
    ASSERT_TRUE(r.dialog.ModuleStream);
    // Forty bytes is the size of the first module's image: the listing has already loaded it,
    // without any click.
    EXPECT_EQ(r.dialog.ModuleStream->size(), 40);
}

TEST(module_list, names_sort_without_case_then_as_written) {
    // Names are compared in lower case, which puts "_" (95) before "a" (97); in upper case it
    // would follow the letters. "Alpha" and "alpha" are then equal and the written form decides,
    // capital first. The Korean name starts with a byte above the ASCII range and comes last.
    EXPECT_EQ(ui_core::sort_module_names({"beta", "Alpha", "alpha", "모듈", "Beta2", "_x"}),
              (std::vector<std::string>{"_x", "Alpha", "alpha", "beta", "Beta2", "모듈"}));
}

TEST(module_selection, description_and_image_of_each_case) {
    // What lies at module.info and module.bin.
    enum kind { text, none, folder, fifo };
    struct row {
        const char* name;
        kind info_kind;
        const char* info;
        kind bin_kind;
        const char* memo;
        bool image;
    } rows[] = {
        {"both files", text, "line one\r\nline two\r\n", text, "line one\nline two", true},
        {"no module.bin", text, "line one\n", none, "line one\n모듈 파일이 없습니다.", false},
        {"no module.info", none, nullptr, text, "설명 파일이 없습니다.", false},
        {"module.info is a folder", folder, nullptr, text, "설명 파일이 없습니다.", false},
        {"module.info is a fifo without a writer", fifo, nullptr, text, "설명 파일이 없습니다.", false},
        {"module.bin is a fifo without a writer", text, "line one\n", fifo, "line one\n모듈 파일이 없습니다.",
         false},
        {"UTF-8 Korean text", text, "JTAG 모듈 설명\n", text, "JTAG 모듈 설명", true},
        {"UTF-8 with BOM", text, "\xEF\xBB\xBFv2\n", text, "v2", true},
        {"Korean code page", text, "\xB8\xF0\xB5\xE2 \xBC\xB3\xB8\xED\r\n\xB9\xF6\xC0\xFC 2\r\n", text,
         "모듈 설명\n버전 2", true},
        {"empty description", text, "", text, "", true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        dialog_rig r;
        r.folder.mkdir("vozuzize/mod");
        const std::string info = r.folder.path + "vozuzize/mod/module.info";
        const std::string bin = r.folder.path + "vozuzize/mod/module.bin";
        if (c.info_kind == text) r.folder.write("vozuzize/mod/module.info", c.info);
        if (c.info_kind == folder) r.folder.mkdir("vozuzize/mod/module.info");
        if (c.info_kind == fifo) {
            ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
        }
        if (c.bin_kind == text) r.folder.write("vozuzize/mod/module.bin", std::string(33, '\x5a'));
        if (c.bin_kind == fifo) {
            ASSERT_EQ(::mkfifo(bin.c_str(), 0600), 0);
        }
        r.dialog.ListModules();
        EXPECT_EQ(r.memo(), c.memo);
        EXPECT_EQ(static_cast<bool>(r.dialog.ModuleStream), c.image);
        EXPECT_TRUE(r.fe.errors.empty());
    }
}

// A description is a few lines: of a huge module.info only the first
// kModuleInfoMaxBytes are read, and the memo is filled in one call.
TEST(module_selection, a_huge_module_info_is_cut_at_the_bound_and_shown_in_one_call) {
    constexpr std::size_t huge = 50u << 20;
    const std::size_t bound = ui_core::kModuleInfoMaxBytes;
    std::string lines;
    for (int i = 0; lines.size() < huge; ++i) lines += "description line " + std::to_string(i) + "\n";
    std::string noise(huge, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {{"50 MB of text", lines}, {"50 MB of random bytes", noise}};
    const std::string beyond = "\nBEYOND THE BOUND\n";
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        dialog_rig r;
        std::string bytes = c.bytes;
        bytes.replace(bound, beyond.size(), beyond);
        r.folder.write("vozuzize/mod/module.info", bytes);
        r.folder.write("vozuzize/mod/module.bin", std::string(64, '\x5a'));
        r.dialog.ListModules();
        const std::string memo = r.memo();
        EXPECT_EQ(memo.find("BEYOND"), std::string::npos);
        // The listing's clear, the selection's clear, then the description
        // in one call, whatever its number of lines.
        EXPECT_EQ(r.v().text_calls[control::meModuleInfo], 3);
        EXPECT_TRUE(r.dialog.ModuleStream);
        if (c.bytes == lines) {
            // Every whole line of the first bytes, and the cut one's start.
            const std::string head = lines.substr(0, bound);
            EXPECT_EQ(memo, head.substr(0, head.size() - (head.back() == '\n' ? 1 : 0)));
        } else {
            // Each byte gives at most one character of 3 bytes.
            EXPECT_GT(memo.size(), bound / 2);
            EXPECT_LE(memo.size(), 3 * bound);
        }
    }
}

TEST(module_selection, another_module_releases_the_image_and_resets_gauge_and_state) {
    dialog_rig r;
    r.folder.write("vozuzize/a/module.info", "a\n");
    r.folder.write("vozuzize/a/module.bin", std::string(32, '\x01'));
    // Module b has an image but no description, so selecting it must release a's image and load
    // none in its place.
    r.folder.write("vozuzize/b/module.bin", std::string(32, '\x02'));
    r.dialog.ListModules();
    ASSERT_TRUE(r.dialog.ModuleStream);
    // The gauge and the state line get leftovers of an earlier write, which the change of module
    // has to clear.
    r.v().set_gauge_progress(control::cgProcess, 50);
    r.v().set_text(control::edCurrentState, "old");
    r.v().choose_row(control::lbModuleList, 1);
    EXPECT_EQ(r.memo(), "설명 파일이 없습니다.");
    EXPECT_FALSE(r.dialog.ModuleStream);
    EXPECT_EQ(r.v().gauge_progress(control::cgProcess), 0);
    EXPECT_EQ(r.v().text(control::edCurrentState), "");
    // The write command must see that the image is gone and not use the one from the module
    // selected before.
    r.v().click(control::btnWriteFlash);
    EXPECT_EQ(r.fe.messages, std::vector<std::string>{"모듈 이미지가 없습니다."});
}

TEST(module_selection, a_click_on_the_selected_module_reads_it_again) {
    dialog_rig r;
    r.folder.write("vozuzize/a/module.info", "first text\n");
    r.folder.write("vozuzize/a/module.bin", std::string(32, '\x01'));
    r.dialog.ListModules();
    // 5 of 8 with "user stop" is what a stopped write leaves behind. The click has to bring back 0
    // of 100 and an empty state line.
    r.v().set_gauge_max(control::cgProcess, 8);
    r.v().set_gauge_progress(control::cgProcess, 5);
    r.v().set_text(control::edCurrentState, "user stop");
    r.folder.write("vozuzize/a/module.info", "second text\n");
    r.folder.write("vozuzize/a/module.bin", std::string(64, '\x02'));
    // Holding the old stream keeps its memory in use, so a new stream cannot get the same address,
    // and the comparison below really proves that the file was read again.
    const auto before = r.dialog.ModuleStream;
    r.v().click(control::lbModuleList);
    EXPECT_EQ(r.memo(), "second text");
    ASSERT_TRUE(r.dialog.ModuleStream);
    EXPECT_NE(r.dialog.ModuleStream, before);
    EXPECT_EQ(r.dialog.ModuleStream->size(), 64);
    EXPECT_EQ(r.v().gauge(control::cgProcess).max_value(), 100);
    EXPECT_EQ(r.v().gauge_progress(control::cgProcess), 0);
    EXPECT_EQ(r.v().text(control::edCurrentState), "");
}

TEST(module_selection, an_unreadable_file_raises_cannot_open_file) {
    for (const char* file : {"module.info", "module.bin"}) {
        SCOPED_TRACE(file);
        // Each file gets its own rig, and the other file of the module stays readable, so the path
        // in the message names the one that failed.
        dialog_rig r;
        r.folder.module("m", "bytes");
        const std::string path = r.folder.path + "vozuzize/m/" + file;
        if (!make_unreadable(path)) GTEST_SKIP() << "no unreadable file can be made here";
        const std::string text = "Cannot open file " + path;
        try {
            r.dialog.ListModules();
            // Reaching this line means that the listing did not throw, for example because the
            // process could read the file after all.
            ADD_FAILURE() << "the listing read the file";
        } catch (const ui_core::ui_error& e) {
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_FALSE(r.dialog.ModuleStream);
        // A click shows it in the error box, and the event loop goes on.
        r.v().click(control::lbModuleList);
        EXPECT_EQ(r.fe.errors, std::vector<std::string>{text});
        EXPECT_FALSE(r.dialog.ModuleStream);

        // Inside the module command the listing's error ends the command:
        // no dialog is shown, no search follows.
        core_test::recording_front_end fe;
        bool looped = false, searched = false;
        fe.each_pass = [&] { looped = true; };
        // The port is empty and the log callback unset, which does no harm because the listing
        // throws before either is needed.
        EXPECT_THROW(ui_core::run_module_update(fe, nullptr, r.folder.path, "", false, {},
                                                [&] { searched = true; }),
                     ui_core::ui_error);
        EXPECT_FALSE(looped);
        EXPECT_FALSE(searched);
        // The global pointer must not be left on a dialog that the exception has destroyed.
        EXPECT_EQ(ui_core::frmModuleUpdate, nullptr);
    }
}

TEST(module_reports, status_and_progress_only) {
    struct row {
        const char* name;
        std::uint32_t kind;
        const char* state;
        std::vector<std::string> main_log;
        int progress;
    } rows[] = {
        {"2 status: own state line and main log", UI_STATUS, "module write end", {"module write end"}, 5},
        {"4 progress", UI_PROGRESS, "", {}, 7},
        {"0 flash model ignored", UI_FLASH_MODEL, "", {}, 5},
        {"1 flash info ignored", UI_FLASH_INFO, "", {}, 5},
        {"3 log line ignored", UI_LOG, "", {}, 5},
        {"5 maximum ignored", UI_PROGRESS_MAX, "", {}, 5},
        {"6 ignored", 6, "", {}, 5},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        dialog_rig r;
        // The gauge starts at 5 and the records carry 7, so a moved gauge can be told from an
        // untouched one. An accepted maximum report would turn the 100 checked below into 7.
        r.v().set_gauge_progress(control::cgProcess, 5);
        const bool value = c.kind == UI_PROGRESS || c.kind == UI_PROGRESS_MAX;
        const ui_message record = value ? test_support::value_record(c.kind, 7)
                                        : test_support::text_record(c.kind, "module write end");
        ASSERT_TRUE(platform::send_copy_data(r.view->handle(), test_support::copy_data_of(record)));
        EXPECT_EQ(r.v().text(control::edCurrentState), c.state);
        // A status text goes to two places, the dialog's own state line and the main log. A log
        // report goes to neither.
        EXPECT_EQ(r.main_log, c.main_log);
        EXPECT_EQ(r.v().gauge_progress(control::cgProcess), c.progress);
        EXPECT_EQ(r.v().gauge_max(control::cgProcess), 100);
    }
}

TEST(module_write, write_locks_the_dialog_then_closes_with_ok_and_the_search_follows) {
    write_rig r;
    ASSERT_TRUE(r.started);
    const std::string image = pattern(1000);
    r.folder.module("core", image);
    // The steps let the hook do one thing in each pass: click first, and look at the locked
    // controls in a later pass, when the job exists. If the job ended before that look, step would
    // stay at writing and the check after run() would fail.
    enum { idle, writing, checked } step = idle;
    bool locked = false, close_refused = false, stop_enabled = false;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr || !v->shown) return;
        if (step == idle) {
            v->click(control::btnWriteFlash);
            step = writing;
        } else if (step == writing && frmModuleUpdate->JtagApi != nullptr) {
            locked = !v->enabled(control::btnWriteFlash) && !v->enabled(control::lbModuleList) &&
                     !v->enabled(control::btnClose);
            stop_enabled = v->enabled(control::btnStop);
            // Closing while the write runs must be refused. The result stays mrNone and the dialog
            // goes on until the write has ended.
            v->close();
            close_refused = v->result == ui_core::mrNone;
            step = checked;
        }
    };
    EXPECT_EQ(r.run(), ui_core::mrOk);
    EXPECT_EQ(frmModuleUpdate, nullptr);
    EXPECT_EQ(step, checked);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(stop_enabled);
    EXPECT_TRUE(close_refused);
    EXPECT_EQ(r.searches, 1);
    EXPECT_TRUE(r.dialog_during_search);
    const std::vector<std::uint8_t> memory = r.adapter.module_memory();
    ASSERT_GE(memory.size(), image.size());
    // The module memory may be larger than the image, so the comparison covers the image's 1000
    // bytes and nothing after them.
    EXPECT_EQ(std::string(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
    EXPECT_TRUE(r.logged("module write end"));
    // Pages of 256 bytes: 1000 bytes fill four pages.
    EXPECT_EQ(frames_starting_with(r.adapter.trace(), "PROGRAM"), 4);
}

TEST(module_write, block_count_sets_the_gauge) {
    struct row {
        const char* name;
        std::size_t size;
        int blocks;
        int gauge_max;
    } rows[] = {
        {"32 bytes", 32, 1, 1},
        {"33 bytes", 33, 2, 2},
        {"256 bytes", 256, 8, 8},
        {"empty image keeps 0 to 100", 0, 0, 100},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        write_rig r;
        ASSERT_TRUE(r.started);
        r.folder.module("m", pattern(c.size));
        // The value -1 means that the write was not started yet. It also keeps the hook from
        // clicking a second time on later passes.
        int max_at_start = -1;
        r.fe.each_pass = [&] {
            core_test::recording_view* v = r.view();
            if (v == nullptr || !v->shown || max_at_start != -1) return;
            v->click(control::btnWriteFlash);
            // Read directly after the click, before the loop can deliver a report, this is the
            // maximum set at the start: the size divided by 32 and rounded up, or the old 100 for
            // an empty image.
            max_at_start = v->gauge_max(control::cgProcess);
        };
        EXPECT_EQ(r.run(), ui_core::mrOk);
        EXPECT_EQ(max_at_start, c.gauge_max);
        EXPECT_EQ(frames_starting_with(r.adapter.trace(), "BW"), c.blocks);
    }
}

TEST(module_write, stop_keeps_the_dialog_open_with_its_image) {
    // With the slowed adapter and 300 blocks the write is still far from its end when the stop
    // arrives after three.
    write_rig r(module_state(2));
    ASSERT_TRUE(r.started);
    r.folder.module("big", pattern(32 * 300));
    enum { idle, writing, stopped, done } step = idle;
    bool open_after_stop = false;
    int progress_at_end = -1, max_at_end = -1;
    std::string state;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr || !v->shown) return;
        if (step == idle) {
            v->click(control::btnStop);  // no write yet: nothing happens
            v->click(control::btnWriteFlash);
            step = writing;
        } else if (step == writing && v->gauge_progress(control::cgProcess) >= 3) {
            v->click(control::btnStop);
            step = stopped;
        } else if (step == stopped && frmModuleUpdate->JtagApi == nullptr) {
            // After a stop the controls are unlocked and the image is still loaded, so the user
            // can start the write again without selecting the module once more.
            open_after_stop = v->result == ui_core::mrNone && v->enabled(control::btnWriteFlash) &&
                              v->enabled(control::btnClose) && v->enabled(control::lbModuleList) &&
                              frmModuleUpdate->ModuleStream != nullptr;
            // Progress and state are copied while the dialog is open, because its view no longer
            // exists after run().
            progress_at_end = v->gauge_progress(control::cgProcess);
            max_at_end = v->gauge_max(control::cgProcess);
            state = v->text(control::edCurrentState);
            // Moving on to done before the last clicks keeps later passes from repeating them.
            step = done;
            v->click(control::btnStop);  // after the write: nothing happens
            v->click(control::btnClose);
        }
    };
    // The stop itself does not end the dialog; the result comes from the Close button. Cancel also
    // means that no search follows.
    EXPECT_EQ(r.run(), ui_core::mrCancel);
    EXPECT_EQ(step, done);
    EXPECT_TRUE(open_after_stop);
    EXPECT_EQ(state, "user stop");
    EXPECT_LT(progress_at_end, max_at_end);
    EXPECT_TRUE(r.logged("user stop"));
    EXPECT_EQ(r.searches, 0);
}

// The module write sends each command up to three times.
TEST(module_write, a_failed_write_closes_with_ok_like_a_good_one) {
    struct row {
        const char* name;
        bool silent;
        int drop_every;
        const char* state;
        int rst_frames;
    };
    const row rows[] = {
        {"silent adapter", true, 0, "serial open error stop", 0},
        {"RST never answered, sent three times", false, 1, "serial port error stop", 3},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        sim::sim_config config = module_state();
        config.silent = c.silent;
        config.drop_every = c.drop_every;
        write_rig r(config);
        ASSERT_TRUE(r.started);
        r.folder.module("m", pattern(64));
        r.click_write_once();
        EXPECT_EQ(r.run(), ui_core::mrOk);
        EXPECT_TRUE(r.logged(c.state));
        EXPECT_EQ(r.state_at_ok, c.state);
        EXPECT_EQ(r.gauge_at_ok.max_value(), 2);
        EXPECT_EQ(r.gauge_at_ok.progress(), 2);
        EXPECT_EQ(r.searches, 1);
        EXPECT_EQ(frames_starting_with(r.adapter.trace(), "RST"), c.rst_frames);
    }
}

TEST(module_write, debug_sends_the_receive_dump_to_the_state_line_and_main_log) {
    write_rig r;
    ASSERT_TRUE(r.started);
    r.folder.module("m", pattern(32));
    r.click_write_once();
    EXPECT_EQ(r.run(true), ui_core::mrOk);
    EXPECT_TRUE(std::any_of(r.main_log.begin(), r.main_log.end(),
                            [](const std::string& l) { return l.rfind("read size = ", 0) == 0; }));
    EXPECT_TRUE(std::any_of(r.main_log.begin(), r.main_log.end(),
                            [](const std::string& l) { return l.rfind("RX : ", 0) == 0; }));
}

TEST(module_command, close_ends_with_cancel_and_no_search) {
    write_rig r;
    ASSERT_TRUE(r.started);
    r.folder.module("m", pattern(64));
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v != nullptr && v->shown) v->click(control::btnClose);
    };
    EXPECT_EQ(r.run(), ui_core::mrCancel);
    EXPECT_EQ(r.searches, 0);
    // An empty log and an empty trace show that opening and closing the dialog sends nothing to
    // the adapter.
    EXPECT_TRUE(r.main_log.empty());
    EXPECT_TRUE(r.adapter.trace().empty());
}

TEST(module_command, lists_and_shows_the_first_module_before_the_dialog_is_shown) {
    write_rig r;
    ASSERT_TRUE(r.started);
    r.folder.module("m", pattern(64));
    std::string memo_at_show;
    r.fe.each_pass = [&] {
        core_test::recording_view* v = r.view();
        if (v == nullptr || !v->shown) return;
        // The text is taken in the first pass in which the dialog is shown, and nothing has been
        // clicked by then, so it must come from the listing that ran before.
        memo_at_show = v->text(control::meModuleInfo);
        v->close();
    };
    EXPECT_EQ(r.run(), ui_core::mrCancel);
    EXPECT_EQ(memo_at_show, "module m");
}
