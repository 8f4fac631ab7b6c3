// The main window's rules with a recording view: reports, config.ini and
// the picker, the image checks, the device gate, the flash commands with
// real workers against the simulated adapter, closing during a job, and
// the first activation with the splash and the search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_protocol_limits.h"
#include "tests/support/recording_view.h"
#include "tests/support/report_records.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_core/core_test_support.h"
#include "tools/adapter_sim.h"
#include "ui/core/main_window.h"
#include "ui/core/program.h"
#include "ui/core/splash.h"

namespace {

using core_test::recording_front_end;
using core_test::recording_view;
using ui_core::control;
using ui_core::window_kind;

using core_test::frames_starting_with;
using core_test::last_line;
using core_test::make_unreadable;
using core_test::pattern;
using test_support::temp_folder;

// The main window as the program builds it, with the hidden splash, over
// recording views.
struct main_rig {
    main_rig() {
        fe.folder = folder.path();
    }
    // Built on first use so a test can prepare config.ini first.
    ui_core::TfrmMain& form() {
        if (!run) run = std::make_unique<ui_core::program>(fe);
        return run->main();
    }
    recording_view& view() {
        form();
        return static_cast<recording_view&>(run->main_view());
    }
    // Device fields as a search that found the simulated adapter fills them.
    void found(const sim::adapter_sim& adapter) {
        view().set_text(control::edDeviceName, "VO-DIZI-DED");
        view().set_text(control::edDevFunc, "JTAG FLASH WRITER");
        view().set_text(control::edPortName, adapter.slave_path());
        view().set_text(control::edImageName, folder.path("image.bin"));
    }
    // Device fields that pass the search gate, with a port nothing answers on.
    void past_the_gate() {
        view().set_text(control::edDeviceName, "VO-DIZI-DED");
        view().set_text(control::edPortName, "/dev/null-port");
    }
    bool wait_idle() {
        return fe.run_until([this] { return form().JtagApi == nullptr; });
    }
    bool commands_enabled(bool enabled) {
        for (control c : {control::btnWriteFlash, control::btnVerifyFlash, control::btnSearchDevice,
                          control::btnSelectModule})
            if (view().enabled(c) != enabled) return false;
        return true;
    }
    bool send(const ui_message& m) {
        return platform::send_copy_data(view().handle(), test_support::copy_data_of(m));
    }

    temp_folder folder;
    recording_front_end fe;
    std::unique_ptr<ui_core::program> run;
};

TEST(main_reports, each_kind_changes_only_its_control) {
    struct row {
        const char* name;
        std::uint32_t kind;
        const char* text;
        std::int32_t value;
        const char* model;
        const char* info;
        const char* state;
        const char* log_line;
        int progress;
        int max;
    };
    // Before each row: state "before", log ends with "before", gauge 10 of 40.
    // Fields, state line and gauge change at once, the log at its next flush.
    const row rows[] = {
        {"flash_model", 0, "SIM25Q32 4MB", 0, "SIM25Q32 4MB", "", "before", "before", 10, 40},
        {"flash_info", 1, "0xEF 0x4016", 0, "", "0xEF 0x4016", "before", "before", 10, 40},
        {"status_state_and_log", 2, "flash erase", 0, "", "", "flash erase", "flash erase", 10, 40},
        {"log_only", 3, "serial ack time over", 0, "", "", "before", "serial ack time over", 10, 40},
        {"empty_status", 2, "", 0, "", "", "", "", 10, 40},
        {"progress", 4, "", 30, "", "", "before", "before", 30, 40},
        {"progress_above_max_shows_max", 4, "", 99, "", "", "before", "before", 40, 40},
        {"maximum", 5, "", 80, "", "", "before", "before", 10, 80},
        {"maximum_zero_ignored", 5, "", 0, "", "", "before", "before", 10, 40},
        {"kind_6_ignored", 6, "six", 0, "", "", "before", "before", 10, 40},
        {"kind_FFFFFFFF_ignored", 0xFFFFFFFFu, "all", 0, "", "", "before", "before", 10, 40},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        main_rig rig;
        rig.form().AddLog("before", 1);
        rig.form().FlushLog();
        rig.view().set_gauge_max(control::cgProcess, 40);
        rig.view().set_gauge_progress(control::cgProcess, 10);
        const int lines_before = rig.view().lines[control::meLog];
        const bool is_value = r.kind == UI_PROGRESS || r.kind == UI_PROGRESS_MAX;
        ASSERT_TRUE(rig.send(is_value ? test_support::value_record(r.kind, r.value)
                                      : test_support::text_record(r.kind, r.text)));
        EXPECT_EQ(rig.view().text(control::edFlashModel), r.model);
        EXPECT_EQ(rig.view().text(control::edFlashInfo), r.info);
        EXPECT_EQ(rig.view().text(control::edCurrentState), r.state);
        EXPECT_EQ(rig.view().gauge_progress(control::cgProcess), r.progress);
        EXPECT_EQ(rig.view().gauge_max(control::cgProcess), r.max);
        rig.form().FlushLog();
        EXPECT_EQ(last_line(rig.view().text(control::meLog)), r.log_line);
        const bool adds_line = r.kind == UI_STATUS || r.kind == UI_LOG;
        EXPECT_EQ(rig.view().lines[control::meLog], lines_before + (adds_line ? 1 : 0));
    }
}

TEST(main_reports, short_and_unterminated_records) {
    main_rig rig;
    const ui_message record = test_support::text_record(UI_STATUS, "x");
    platform::copy_data_struct data;
    // The record in memory is complete, but the stated length ends one byte before the header
    // does. The window has to go by the length and leave the state line empty, rather than show
    // "x".
    data.cbData = static_cast<std::uint32_t>(UI_HEADER_SIZE - 1);
    data.lpData = &record;
    ASSERT_TRUE(platform::send_copy_data(rig.view().handle(), data));
    EXPECT_EQ(rig.view().text(control::edCurrentState), "");
    // A text without its NUL within the data stops at the data's end.
    const ui_message unterminated = test_support::text_record(UI_STATUS, "abcdef");
    // Three text bytes are declared while "def" still follows in memory. Reading up to the NUL
    // would give "abcdef"; respecting the length gives "abc".
    data.cbData = static_cast<std::uint32_t>(UI_HEADER_SIZE + 3);
    data.lpData = &unterminated;
    ASSERT_TRUE(platform::send_copy_data(rig.view().handle(), data));
    EXPECT_EQ(rig.view().text(control::edCurrentState), "abc");
}

TEST(main_config, missing_config_starts_empty_and_creates_nothing) {
    main_rig rig;
    // The folder's trailing slash is part of AppPath, so file names can be appended to it as they
    // are.
    EXPECT_EQ(rig.form().AppPath, rig.folder.path());
    EXPECT_EQ(rig.view().text(control::edImageName), "");
    EXPECT_FALSE(rig.folder.exists("config.ini"));
}

TEST(main_config, picker_cancelled_changes_nothing) {
    main_rig rig;
    const std::string ini = "[File]\r\nImageName=" + rig.folder.path("old.bin") + "\r\n";
    rig.folder.write("config.ini", ini);
    // The first call of view() builds the window here, after config.ini was written, so the saved
    // path is already in the edit field.
    EXPECT_EQ(rig.view().text(control::edImageName), rig.folder.path("old.bin"));
    // An empty optional stands for a picker that was cancelled.
    rig.view().picked.reset();
    rig.view().click(control::btnSelectImageName);
    EXPECT_EQ(rig.view().text(control::edImageName), rig.folder.path("old.bin"));
    // The comparison is on raw bytes, so rewriting the same setting with other line ends or
    // another layout would also fail.
    EXPECT_EQ(rig.folder.read("config.ini"), ini);
}

TEST(main_config, picker_choice_is_saved_and_a_typed_path_is_not) {
    // Both rigs use this folder as program folder in place of their own. It is declared outside
    // the inner block so that config.ini outlives the first window.
    temp_folder shared;
    const std::string chosen = shared.path("not-yet-there.bin");
    {
        main_rig rig;
        rig.fe.folder = shared.path();
        rig.view().picked = chosen;
        rig.view().click(control::btnSelectImageName);
        EXPECT_EQ(rig.view().text(control::edImageName), chosen);
        // The typed path comes after the saved choice, and the window is then destroyed. If
        // closing down or editing stored the field, the restarted window would show this path and
        // not the chosen one.
        rig.view().set_text(control::edImageName, "/typed/by/hand.bin");
    }
    main_rig restarted;
    restarted.fe.folder = shared.path();
    // The chosen file does not exist, yet its path comes back: the picker's result is stored and
    // loaded without a look at the file.
    EXPECT_EQ(restarted.view().text(control::edImageName), chosen);
    EXPECT_TRUE(restarted.fe.errors.empty());
}

TEST(main_config, write_failure_shows_the_error_box_and_keeps_the_choice) {
    main_rig rig;
    // Using a folder makes the write fail for root as well, which removing write permission would
    // not do.
    ASSERT_EQ(mkdir(rig.folder.path("config.ini").c_str(), 0700), 0);  // a folder is no file to write
    rig.view().picked = rig.folder.path("image.bin");
    rig.view().click(control::btnSelectImageName);
    // Exactly one error also shows that building the window over this unreadable config.ini raised
    // none of its own.
    ASSERT_EQ(rig.fe.errors.size(), 1u);
    EXPECT_EQ(rig.fe.errors[0], "Unable to write to " + rig.folder.path("config.ini"));
    EXPECT_EQ(rig.view().text(control::edImageName), rig.folder.path("image.bin"));
}

// config.ini that is no regular file: "missing" on reading, the write
// error on writing, and never a wait on it.
TEST(main_config, a_config_ini_that_is_no_file_reads_as_missing_and_fails_the_write) {
    // Special files of the test's own: a fault must not replace a device.
    const struct {
        const char* name;
        bool linked;  // config.ini links to a FIFO beside it
    } rows[] = {{"fifo_without_a_writer", false}, {"link_to_a_fifo", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        main_rig rig;
        const std::string ini = rig.folder.path("config.ini");
        const std::string fifo = r.linked ? rig.folder.path("fifo") : ini;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (r.linked) {
            ASSERT_EQ(symlink(fifo.c_str(), ini.c_str()), 0);
        }
        EXPECT_EQ(rig.view().text(control::edImageName), "");
        rig.view().picked = rig.folder.path("image.bin");
        rig.view().click(control::btnSelectImageName);
        EXPECT_EQ(rig.fe.errors, std::vector<std::string>{"Unable to write to " + ini});
        EXPECT_EQ(rig.view().text(control::edImageName), rig.folder.path("image.bin"));
        struct stat st {};
        ASSERT_EQ(lstat(ini.c_str(), &st), 0);
        EXPECT_EQ(r.linked ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode), true);
    }
}

// What the picker gives is what the next start shows, or it is not saved.
TEST(main_config, a_chosen_path_comes_back_exactly_or_is_not_saved) {
    const struct {
        const char* name;
        std::string file;
        bool saved;
    } rows[] = {
        {"hangul", "한글 폴더/펌웨어.bin", true},
        {"hanja", "漢字 資料/畵像.bin", true},
        {"trailing_blank", "image.bin ", true},
        {"leading_blanks", "  image.bin", true},
        {"quotes_at_both_ends", "\"image.bin\"", true},
        {"newline", "image\n.bin", false},
        {"carriage_return", "image\r.bin", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        temp_folder shared;
        const std::string before = "[File]\r\nImageName=" + shared.path("before.bin") + "\r\n";
        shared.write("config.ini", before);
        const std::string chosen = shared.path(r.file);
        {
            main_rig rig;
            rig.fe.folder = shared.path();
            rig.view().picked = chosen;
            rig.view().click(control::btnSelectImageName);
            EXPECT_EQ(rig.view().text(control::edImageName), chosen);
            EXPECT_TRUE(rig.fe.errors.empty());
            EXPECT_EQ(rig.fe.messages,
                      r.saved ? std::vector<std::string>{} : std::vector<std::string>{ui_core::kPathNotSaved});
        }
        if (!r.saved) {
            EXPECT_EQ(shared.read("config.ini"), before);
        }
        main_rig restarted;
        restarted.fe.folder = shared.path();
        EXPECT_EQ(restarted.view().text(control::edImageName), r.saved ? chosen : shared.path("before.bin"));
    }
}

TEST(main_image, refused_paths_release_the_earlier_image) {
    struct row {
        const char* name;
        std::string path;  // under the folder unless absolute
    };
    const row rows[] = {{"empty_path", ""}, {"missing_file", "missing.bin"}, {"directory", "adir"},
                        {"device", "/dev/zero"}, {"fifo_without_a_writer", "fifo"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        main_rig rig;
        ASSERT_EQ(mkdir(rig.folder.path("adir").c_str(), 0700), 0);
        ASSERT_EQ(mkfifo(rig.folder.path("fifo").c_str(), 0600), 0);
        rig.past_the_gate();
        rig.form().ImageStream = std::make_shared<platform::memory_stream>();
        const bool absolute = r.path.empty() || r.path[0] == '/';
        rig.view().set_text(control::edImageName, absolute ? r.path : rig.folder.path(r.path));
        rig.view().click(control::btnWriteFlash);
        EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"파일 존재 하지 않습니다."});
        EXPECT_FALSE(rig.form().ImageStream);
        EXPECT_EQ(rig.form().JtagApi, nullptr);
        EXPECT_TRUE(rig.commands_enabled(true));
    }
}

TEST(main_image, two_gib_is_refused) {
    main_rig rig;
    const std::string big = rig.folder.path("big.bin");
    {
        std::ofstream out(big, std::ios::binary);
    }
    if (truncate(big.c_str(), static_cast<off_t>(qz::IMAGE_MAX_BYTES + 1)) != 0)
        GTEST_SKIP() << "no sparse file of 2 GiB here";
    rig.past_the_gate();
    rig.view().set_text(control::edImageName, big);
    rig.view().click(control::btnVerifyFlash);
    EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"이미지 파일이 너무 큽니다. (2 GiB 미만)"});
    EXPECT_FALSE(rig.form().ImageStream);
    EXPECT_EQ(rig.form().JtagApi, nullptr);
    EXPECT_TRUE(rig.commands_enabled(true));
}

TEST(main_image, unreadable_file_is_an_error) {
    main_rig rig;
    rig.folder.write("locked.bin", "data");
    if (!make_unreadable(rig.folder.path("locked.bin")))
        GTEST_SKIP() << "no unreadable file can be made here";
    rig.past_the_gate();
    rig.view().set_text(control::edImageName, rig.folder.path("locked.bin"));
    rig.view().click(control::btnWriteFlash);
    // A file that exists but cannot be opened lands in the error box with its path, unlike a
    // missing one, which gets a plain message. The commands must be usable again afterwards.
    EXPECT_EQ(rig.fe.errors, std::vector<std::string>{"Cannot open file " + rig.folder.path("locked.bin")});
    EXPECT_TRUE(rig.commands_enabled(true));
}

TEST(main_flash, device_gate) {
    struct row {
        const char* name;
        const char* device;
        bool with_port;
        const char* func;
        bool starts;
    };
    const row rows[] = {{"device_without_port", "VO-DIZI-DED", false, "F", false},
                        {"port_without_device", "", true, "F", false},
                        {"neither", "", false, "", false},
                        {"empty_function_name_still_starts", "VO-DIZI-DED", true, "", true}};
    // Each row starts from fields that would pass, with an image on disk, and then overrides
    // device, port and function. A refusal can therefore come from nothing but the changed fields.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::adapter_sim adapter;
        ASSERT_TRUE(adapter.start());
        main_rig rig;
        rig.found(adapter);
        rig.folder.write("image.bin", pattern(64));
        rig.view().set_text(control::edDeviceName, r.device);
        if (!r.with_port) rig.view().set_text(control::edPortName, "");
        rig.view().set_text(control::edDevFunc, r.func);
        rig.view().click(control::btnWriteFlash);
        if (!r.starts) {
            EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"먼저 장치 찾기를 수행해 주십시오"});
            EXPECT_EQ(rig.form().JtagApi, nullptr);
            // The image file was there to be loaded, so an empty ImageStream shows that the gate
            // refuses before the file is read.
            EXPECT_FALSE(rig.form().ImageStream);
            EXPECT_TRUE(rig.commands_enabled(true));
            continue;
        }
        EXPECT_TRUE(rig.fe.messages.empty());
        EXPECT_NE(rig.form().JtagApi, nullptr);
        // The started job must run out before the rig and the adapter leave the scope, since the
        // worker still talks to the adapter.
        ASSERT_TRUE(rig.wait_idle());
        EXPECT_EQ(rig.view().text(control::edCurrentState), "flash write end");
    }
}

TEST(main_flash, gate_failure_keeps_the_earlier_image_and_a_missing_file_releases_it) {
    sim::adapter_sim adapter;
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.found(adapter);
    rig.folder.write("image.bin", pattern(96));
    rig.view().click(control::btnWriteFlash);
    ASSERT_TRUE(rig.wait_idle());
    // The window keeps its image after the job has ended. The raw pointer serves for comparison
    // alone and does not keep the stream alive.
    const platform::memory_stream* earlier = rig.form().ImageStream.get();
    ASSERT_NE(earlier, nullptr);
    rig.view().set_text(control::edDeviceName, "");
    rig.view().click(control::btnVerifyFlash);
    EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"먼저 장치 찾기를 수행해 주십시오"});
    EXPECT_EQ(rig.form().ImageStream.get(), earlier);

    // Clearing the list lets the next comparison expect exactly one message, the one about the
    // file.
    rig.fe.messages.clear();
    rig.view().set_text(control::edDeviceName, "VO-DIZI-DED");
    std::remove(rig.folder.path("image.bin").c_str());
    rig.view().click(control::btnWriteFlash);
    EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"파일 존재 하지 않습니다."});
    EXPECT_FALSE(rig.form().ImageStream);
    EXPECT_TRUE(rig.commands_enabled(true));
}

// The number of blocks is the size divided by 32 and rounded up: 32 bytes give 1, 33 give 2 and
// 256 give 8. An empty file gives 0 blocks, and the gauge then keeps its maximum of 100 because 0
// is no usable maximum.
TEST(main_flash, block_counts_and_the_gauge_at_the_start) {
    struct row {
        const char* name;
        std::size_t size;
        int blocks;
        int gauge_max;
    };
    const row rows[] = {{"one_byte", 1, 1, 1},
                        {"32_bytes", 32, 1, 1},
                        {"33_bytes", 33, 2, 2},
                        {"256_bytes", 256, 8, 8},
                        {"empty_file_keeps_the_gauge_maximum", 0, 0, 100}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::adapter_sim adapter;
        ASSERT_TRUE(adapter.start());
        main_rig rig;
        rig.found(adapter);
        const std::string image = pattern(r.size);
        rig.folder.write("image.bin", image);
        // A leftover of 50 makes the reset to 0 at the start visible.
        rig.view().set_gauge_progress(control::cgProcess, 50);
        rig.view().click(control::btnWriteFlash);
        // Set before the worker starts; no report has been handled yet.
        EXPECT_EQ(rig.view().gauge_progress(control::cgProcess), 0);
        EXPECT_EQ(rig.view().gauge_max(control::cgProcess), r.gauge_max);
        ASSERT_TRUE(rig.wait_idle());
        // The adapter's own trace confirms one BW frame for each block, and none for the empty
        // file.
        EXPECT_EQ(frames_starting_with(adapter.trace(), "BW"), r.blocks);
        const std::vector<std::uint8_t> flash = adapter.flash();
        ASSERT_GE(flash.size(), r.size);
        // The flash can be larger than the image, so just its first r.size bytes are compared. For
        // the empty file both sides are empty strings.
        EXPECT_EQ(std::string(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(r.size)), image);
    }
}

TEST(main_flash, commands_are_disabled_while_a_job_runs) {
    sim::adapter_sim adapter;
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.found(adapter);
    rig.folder.write("image.bin", pattern(1000));
    rig.view().click(control::btnVerifyFlash);
    // The event loop does not run between the click and these checks, so the end of the job cannot
    // have been handled yet, however fast the worker is.
    ASSERT_NE(rig.form().JtagApi, nullptr);
    EXPECT_TRUE(rig.commands_enabled(false));
    // Stop has to stay usable to end the job, and picking another file is allowed while one runs.
    EXPECT_TRUE(rig.view().enabled(control::btnStop));
    EXPECT_TRUE(rig.view().enabled(control::btnSelectImageName));
    ASSERT_TRUE(rig.wait_idle());
    EXPECT_TRUE(rig.commands_enabled(true));
    EXPECT_EQ(rig.view().text(control::edCurrentState), "flash verify end");
    EXPECT_EQ(rig.view().gauge_progress(control::cgProcess), rig.view().gauge_max(control::cgProcess));
    EXPECT_FALSE(rig.view().text(control::edFlashModel).empty());
    EXPECT_FALSE(rig.view().text(control::edFlashInfo).empty());
}

// The window's jobs send each command up to three times.
TEST(main_flash, the_gauge_is_full_after_a_failure) {
    struct row {
        const char* name;
        bool silent;
        int drop_every;
        const char* state;
        int gm_frames;
    };
    const row rows[] = {
        {"silent adapter", true, 0, "serial open error stop", 0},
        {"GM never answered, sent three times", false, 1, "serial port error stop", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config config;
        config.silent = r.silent;
        config.drop_every = r.drop_every;
        sim::adapter_sim adapter(config);
        ASSERT_TRUE(adapter.start());
        main_rig rig;
        rig.found(adapter);
        rig.folder.write("image.bin", pattern(320));
        rig.view().click(control::btnWriteFlash);
        ASSERT_TRUE(rig.wait_idle());
        EXPECT_EQ(rig.view().text(control::edCurrentState), r.state);
        EXPECT_EQ(rig.view().gauge_max(control::cgProcess), 10);
        EXPECT_EQ(rig.view().gauge_progress(control::cgProcess), 10);
        EXPECT_TRUE(rig.commands_enabled(true));
        EXPECT_EQ(frames_starting_with(adapter.trace(), "GM"), r.gm_frames);
    }
}

TEST(main_flash, stop_leaves_the_gauge_and_does_nothing_without_a_job) {
    sim::sim_config slow;
    // The slowed adapter and an image of 400 blocks leave enough time to stop the job while it is
    // still writing.
    slow.slow_ms = 2;
    sim::adapter_sim adapter(slow);
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.found(adapter);
    rig.view().click(control::btnStop);  // no job: nothing happens
    EXPECT_EQ(rig.form().JtagApi, nullptr);
    rig.folder.write("image.bin", pattern(32 * 400));
    rig.view().click(control::btnWriteFlash);
    // Waiting for both the state text and three blocks of progress makes sure that the stop hits
    // the writing phase and not the steps before it.
    ASSERT_TRUE(rig.fe.run_until([&] {
        return rig.view().text(control::edCurrentState) == "flash write" &&
               rig.view().gauge_progress(control::cgProcess) >= 3;
    }));
    rig.view().click(control::btnStop);
    ASSERT_TRUE(rig.wait_idle());
    EXPECT_EQ(rig.view().text(control::edCurrentState), "user stop");
    // Unlike a failure, a stop by the user leaves the gauge where it was, so one can see how far
    // the write got.
    EXPECT_LT(rig.view().gauge_progress(control::cgProcess), rig.view().gauge_max(control::cgProcess));
    EXPECT_TRUE(rig.commands_enabled(true));
    rig.view().click(control::btnStop);  // after the job: nothing happens
    EXPECT_EQ(rig.view().text(control::edCurrentState), "user stop");
}

TEST(main_flash, the_debug_option_is_read_at_the_start) {
    sim::adapter_sim adapter;
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.found(adapter);
    rig.folder.write("image.bin", pattern(32));
    // The tick is set before the click and removed right after it. Debug lines in the log prove
    // that the job took the option along at its start and does not look at the box again.
    rig.view().ticks[control::cbTRXDebug] = true;
    rig.view().click(control::btnVerifyFlash);
    rig.view().ticks[control::cbTRXDebug] = false;  // only the next job would see it
    ASSERT_TRUE(rig.wait_idle());
    const std::string log = rig.view().text(control::meLog);
    EXPECT_NE(log.find("read size = "), std::string::npos);
    EXPECT_NE(log.find("RX : "), std::string::npos);
}

TEST(main_close, closing_during_a_job_stops_it_and_closes_once_it_ran_out) {
    sim::sim_config slow;
    slow.slow_ms = 2;
    sim::adapter_sim adapter(slow);
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.found(adapter);
    rig.folder.write("image.bin", pattern(32 * 400));
    rig.view().click(control::btnWriteFlash);
    // Two blocks of progress show that the worker is in the middle of its job when the window is
    // asked to close.
    ASSERT_TRUE(rig.fe.run_until([&] { return rig.view().gauge_progress(control::cgProcess) >= 2; }));
    // The first ask is refused but also stops the job, so the window does not go away beneath a
    // running worker.
    EXPECT_FALSE(rig.form().close_query());
    EXPECT_EQ(rig.view().result, ui_core::mrNone);
    // The completion posts the close; the second ask is granted.
    ASSERT_TRUE(rig.fe.run_until([&] { return rig.view().result != ui_core::mrNone; }));
    EXPECT_EQ(rig.form().JtagApi, nullptr);
    // This line tells a stopped job from one that ran to its end, which would allow the close as
    // well.
    EXPECT_NE(rig.view().text(control::meLog).find("user stop"), std::string::npos);
    // Without a job closing is granted at once.
    EXPECT_TRUE(rig.form().close_query());
}

TEST(main_module, the_module_command_passes_the_device_gate_first) {
    main_rig rig;
    // The device name alone is not enough. Without a port the module command shows the same
    // message as the flash commands and does not create its dialog.
    rig.view().set_text(control::edDeviceName, "VO-DIZI-DED");
    rig.view().click(control::btnSelectModule);
    EXPECT_EQ(rig.fe.messages, std::vector<std::string>{"먼저 장치 찾기를 수행해 주십시오"});
    EXPECT_EQ(rig.fe.view_of(window_kind::module_update), nullptr);
}

// The program's first activation: the splash once, then the search.
TEST(main_activation, splash_once_then_the_search) {
    sim::adapter_sim adapter;
    ASSERT_TRUE(adapter.start());
    main_rig rig;
    rig.fe.ports = {adapter.slave_path()};
    rig.form();
    auto& shown = static_cast<recording_view&>(rig.run->splash_view());

    int splash_shown = 0;
    bool was_shown = false, search_after_splash = false;
    rig.fe.each_pass = [&] {
        if (shown.shown && !was_shown) {
            ++splash_shown;
            // Another activation while the splash is up must not start again.
            rig.form().activate();
            shown.click(control::Image1);
        }
        was_shown = shown.shown;
        if (rig.fe.view_of(window_kind::search_device) != nullptr && splash_shown == 1 && !shown.shown)
            search_after_splash = true;
    };
    rig.form().activate();
    rig.form().activate();
    ASSERT_TRUE(rig.fe.run_until([&] { return rig.form().FirstActivate == 0; }));
    EXPECT_EQ(splash_shown, 1);
    EXPECT_TRUE(search_after_splash);
    EXPECT_EQ(rig.view().text(control::edPortName), adapter.slave_path());
    EXPECT_EQ(rig.view().text(control::edDeviceName), "VO-DIZI-DED");
    EXPECT_EQ(last_line(rig.view().text(control::meLog)), "qz-jtag ready");
    // The ready line goes to the log only: the state line keeps the probe's status.
    EXPECT_EQ(rig.view().text(control::edCurrentState), "found qz-jtag " + adapter.slave_path() + " (qzload state)");

    // Later activations show nothing again.
    rig.form().activate();
    for (int i = 0; i < 20; ++i) rig.fe.pass();
    EXPECT_EQ(splash_shown, 1);
    EXPECT_TRUE(rig.fe.messages.empty());
    EXPECT_TRUE(rig.fe.errors.empty());
    rig.fe.each_pass = nullptr;
}

TEST(splash, clicks) {
    recording_front_end fe;
    ui_core::TfrmSplash splash(fe);
    std::unique_ptr<ui_core::window_view> owner = fe.create_view(window_kind::splash, splash, nullptr);
    splash.FormCreate();
    auto& view = static_cast<recording_view&>(*owner);
    EXPECT_EQ(ui_core::frmSplash, &splash);
    EXPECT_EQ(view.text(control::Label4), ui_core::kSplashCredit);
    EXPECT_EQ(view.text(control::Label5).find("://"), std::string::npos);
    for (control label : {control::Label1, control::Label2, control::Label3, control::Label4}) {
        view.click(label);
        EXPECT_EQ(view.result, ui_core::mrNone) << ui_core::control_name(label);
    }
    view.click(control::Label5);
    view.click(control::Label5);
    ASSERT_EQ(fe.opened.size(), 2u);
    EXPECT_EQ(ui_core::without_scheme(fe.opened[0]), view.text(control::Label5));
    EXPECT_EQ(view.result, ui_core::mrNone);
    for (control closer : {control::Image1, control::form}) {
        view.result = ui_core::mrNone;
        view.click(closer);
        EXPECT_EQ(view.result, ui_core::mrCancel) << ui_core::control_name(closer);
    }
}

TEST(splash, address_without_its_scheme) {
    EXPECT_EQ(ui_core::without_scheme("https://www.example.com"), "www.example.com");
    EXPECT_EQ(ui_core::without_scheme("ftp://host/x://y"), "host/x://y");
    EXPECT_EQ(ui_core::without_scheme("plain"), "plain");
}

}  // namespace
