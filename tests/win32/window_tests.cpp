// The program's windows end to end under Wine: the real Win32 windows and
// the real workers against the simulated adapter behind the runner's COM
// ports, driven only by the messages an operator's actions produce (button
// clicks, typed text, list selection, closing) and read back through the
// windows' texts and the gauges' state.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapter/qz_protocol_text.h"
#include "platform/gui_dispatch.h"
#include "tests/support/path_names.h"
#include "tests/support/report_records.h"
#include "tests/support/report_tap_view.h"
#include "tests/support/win32_files.h"
#include "tests/win32/screenshot.h"
#include "tests/win32/win32_test_support.h"
#include "ui/core/main_window.h"
#include "ui/core/program.h"
#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_layout.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using namespace std::chrono_literals;
using namespace win32ui;
using test_support::left_click;
using test_support::lines_of;
using test_support::test_front_end;
using test_support::window_text;

// getenv gives a null pointer for an unset variable, and a std::string must not be built from
// null. Unset and empty therefore look the same to callers, which test with empty().
std::string env_text(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

// The runner maps the simulated adapter to this port and its twin COM12,
// which sorts first and is where the search finds it.
constexpr char kFoundPort[] = "COM12";

// The converted string is a temporary that lives until the end of the statement. That is long
// enough because SendMessageW returns only after the field has handled the text; a posted message
// would be left with a dangling pointer.
void type_text(HWND field, const std::string& text) {
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(to_utf16(text).c_str()));
}

// Repeatable test data: the same size and seed give the same bytes. Each call in the tests uses
// its own seed, so flash contents left by one test do not pass for the image of another.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        // A linear congruential step in 32-bit unsigned arithmetic, where overflow simply wraps.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Binary mode keeps the bytes 0x0A in the data from being widened to CR LF, which would change the
// image's size and contents. An empty vector leaves a file of length zero.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Binary mode here too, so that a test decides for itself whether a text has "\n" or "\r\n" line
// ends.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class window_test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(env_text("ZAZUZAD_TEST_PORT").empty())
            << "the COM ports are mapped by tests/windows/run-under-wine";
        folder = test_support::fresh_temp_folder("zazuzad-window-test");
        set_program_folder_for_tests(folder);
        set_message_handler([this](message_kind kind, const std::string& title, const std::string& text,
                                    HWND, UINT) {
            (kind == message_kind::error ? errors : messages).push_back(text);
            titles.push_back(title);
        });
        set_url_opener([this](const std::string& address) { opened.push_back(address); });
        set_modal_hook([this](HWND dialog) { on_modal(dialog); });
        platform::install_gui_dispatcher(&dispatcher);
    }

    void TearDown() override {
        if (run) {
            // A job still running is stopped and runs out before the windows go.
            if (HWND stop = main_control("btnStop")) SendMessageW(stop, BM_CLICK, 0, 0);
            pump_until([&] { return IsWindowEnabled(main_control("btnWriteFlash")) != FALSE; }, 60s);
        }
        run.reset();
        test_support::reset_program_hooks();
        test_support::remove_tree(folder);
    }

    // Each modal window as it shows: the splash is clicked away on its
    // picture, the search runs by itself, the module dialog is the test's.
    void on_modal(HWND dialog) {
        // The hook receives only a window handle, so the caption tells which form has opened.
        // Windows with other captions are left alone.
        const std::string caption = window_text(dialog);
        if (caption == "frmSplash") {
            splash_shown = true;
            if (on_splash) on_splash(dialog);
            left_click(find_control(dialog, kSplashForm, "Image1"));
        } else if (caption == "장치 찾기") {
            // Counted when the dialog appears, not when the search ends. That is why start() also
            // waits for the log line that follows the search.
            ++searches;
            if (on_search) on_search(dialog);
        } else if (caption == "모듈 업데이트") {
            if (on_module) on_module(dialog);
        }
    }

    // Handles messages until pred holds; a WM_QUIT is noted, not passed on.
    bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
        return test_support::pump_until(pred, timeout, quit_seen);
    }

    // The program as the entry starts it, up to the end of its first search.
    void start() {
        run = std::make_unique<ui_core::program>(fe);
        run->show();
        ASSERT_TRUE(pump_until([&] { return searches > 0 && log_has("qz-jtag ready"); }, 60s));
    }

    HWND main_window() const { return reinterpret_cast<HWND>(run->main_view().handle()); }
    HWND main_control(const char* name) const {
        return run ? find_control(main_window(), kMainForm, name) : nullptr;
    }
    std::string main_text(const char* name) const { return window_text(main_control(name)); }
    std::vector<std::string> log_lines() const { return lines_of(main_text("meLog")); }
    bool log_has(const std::string& line) const {
        const std::vector<std::string> lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool main_idle() const { return IsWindowEnabled(main_control("btnWriteFlash")) != FALSE; }

    // Clicks the main window's button and waits until its job has ended.
    bool run_job(const char* button, std::chrono::milliseconds timeout = 120s) {
        SendMessageW(main_control(button), BM_CLICK, 0, 0);
        // The click is sent, not posted, so its handler has finished by now. If the window is
        // still idle, no job began, and false tells the caller so. True means only that the job
        // ended, whatever its outcome.
        if (main_idle()) return false;
        return pump_until([&] { return main_idle(); }, timeout);
    }

    std::string image_path(const char* name) const { return folder + name; }

    std::string folder;
    test_front_end fe;
    win32_dispatcher dispatcher;
    std::unique_ptr<ui_core::program> run;
    std::vector<std::string> messages, errors, titles, opened;
    // Optional steps that on_modal runs when the matching window shows. on_splash, and on_search
    // for the first search, must be set before start(), because both windows open inside it.
    std::function<void(HWND)> on_splash, on_search, on_module;
    bool splash_shown = false;
    // Set by pump_until when it takes a WM_QUIT from the queue, which lets a test go on reading
    // the windows afterwards.
    bool quit_seen = false;
    int searches = 0;
};

TEST_F(window_test, splash_clicked_away_then_search_fills_the_device_fields) {
    on_splash = [&](HWND splash) {
        // Over the main window, which waits disabled.
        EXPECT_FALSE(IsWindowEnabled(main_window()));
        RECT own, over;
        GetWindowRect(splash, &own);
        GetWindowRect(main_window(), &over);
        // left + right is twice the centre, so the centres are compared without dividing. The
        // tolerance covers rounding: a width of 50 centred over one of 101 starts at 25, giving 25
        // + 75 = 100 against 101.
        EXPECT_LE(std::abs((own.left + own.right) - (over.left + over.right)), 1);
        EXPECT_LE(std::abs((own.top + own.bottom) - (over.top + over.bottom)), 1);
        // The link opens the web page and leaves the splash open.
        HWND link = find_control(splash, kSplashForm, "Label5");
        left_click(link);
        ASSERT_EQ(opened.size(), 1u);
        // The label shows the address without its scheme.
        const std::string shown = window_text(link);
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(opened[0].substr(opened[0].size() - shown.size()), shown);
        EXPECT_TRUE(IsWindowVisible(splash));
        test_support::take_screenshot("splash");
    };
    on_search = [&](HWND) { test_support::take_screenshot("search"); };
    start();
    EXPECT_TRUE(splash_shown);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(main_text("edPortName"), kFoundPort);
    EXPECT_EQ(main_text("edDeviceName"), "VO-DIZI-DED");
    EXPECT_EQ(main_text("edDevFunc"), "JTAG FLASH WRITER");
    EXPECT_TRUE(log_has(std::string("found qz-jtag ") + kFoundPort + " (qzload state)"));
    EXPECT_EQ(log_lines().back(), "qz-jtag ready");
    EXPECT_TRUE(IsWindowEnabled(main_window()));
    EXPECT_TRUE(messages.empty() && errors.empty());
    test_support::take_screenshot("main");
}

TEST_F(window_test, the_search_dialogs_close_box_ends_the_search_with_empty_fields) {
    // Posted because the hook runs as the dialog shows; the close is then handled by the dialog's
    // own loop, as a click on its close box would be.
    on_search = [&](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); };
    start();
    EXPECT_EQ(main_text("edPortName"), "");
    EXPECT_EQ(main_text("edDeviceName"), "");
    EXPECT_EQ(log_lines().back(), "qz-jtag ready");
    EXPECT_TRUE(IsWindowEnabled(main_window()));
}

TEST_F(window_test, module_write_from_a_folder_of_two_modules) {
    const std::string modules = folder + "vozuzize\\";
    CreateDirectoryW(to_utf16(modules).c_str(), nullptr);
    for (const char* name : {"alpha", "beta"}) CreateDirectoryW(to_utf16(modules + name).c_str(), nullptr);
    write_text(modules + "alpha\\module.info", "alpha module\nversion 1\n");
    write_file(modules + "alpha\\module.bin", pattern(300, 1));
    // "베타 모듈 설명" in the Korean Windows code page.
    write_text(modules + "beta\\module.info", "\xBA\xA3\xC5\xB8 \xB8\xF0\xB5\xE2 \xBC\xB3\xB8\xED\r\n");
    write_file(modules + "beta\\module.bin", pattern(1000, 2));
    start();

    bool shown = false;
    HWND module_dialog = nullptr;
    on_module = [&](HWND dialog) {
        shown = true;
        HWND list = find_control(dialog, kModuleForm, "lbModuleList");
        HWND info = find_control(dialog, kModuleForm, "meModuleInfo");
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
        // The dialog opens with the first module already selected and its text shown. The file's
        // bare "\n" appears as "\r\n", and its final line break is gone.
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(window_text(info), "alpha module\r\nversion 1");
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        // LB_SETCURSEL moves the selection without notifying the parent. A user's pick would send
        // LBN_SELCHANGE, so the test sends it: control id in the low word, notification code in
        // the high word.
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(window_text(info), "베타 모듈 설명");
        test_support::take_screenshot("module");
        // The write, and a close while it runs, from the dialog's own loop.
        module_dialog = dialog;
        // Posted messages keep their order, so the click starts the write before the close
        // arrives. Both wait until this hook has returned.
        PostMessageW(find_control(dialog, kModuleForm, "btnWriteFlash"), BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    };
    // The dialog, hidden, still exists during the search that follows its OK.
    on_search = [&](HWND) {
        ASSERT_NE(module_dialog, nullptr);
        EXPECT_EQ(window_text(find_control(module_dialog, kModuleForm, "edCurrentState")), "module write end");
        HWND gauge = find_control(module_dialog, kModuleForm, "cgProcess");
        // The maximum is the number of blocks, not their size: 1000 = 31 * 32 + 8, so 31 full
        // blocks and one of 8 bytes make 32.
        EXPECT_EQ(gauge_max(gauge), 32);  // 1000 bytes in blocks of 32
        EXPECT_EQ(gauge_percent(gauge), 100);
    };
    // Returns only after the module dialog and the search that follows it have closed, so the
    // checks below need no pumping. The first of the two searches counted is the one from start().
    SendMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
    EXPECT_TRUE(shown);
    // The close was refused: the write ran out and closed the dialog with
    // OK, and the main window searched again.
    EXPECT_EQ(searches, 2);
    EXPECT_TRUE(log_has("module write end"));
    EXPECT_EQ(log_lines().back(), "qz-jtag ready");
    EXPECT_EQ(main_text("edPortName"), kFoundPort);
}

TEST_F(window_test, stop_mid_write_ends_in_user_stop) {
    // 512 KiB is 524288 bytes, or 16384 blocks of 32. That is the gauge maximum awaited below, and
    // it leaves plenty of work to interrupt after the first 20 blocks.
    write_file(image_path("big.bin"), pattern(512 * 1024, 3));
    start();
    type_text(main_control("edImageName"), image_path("big.bin"));
    SendMessageW(main_control("btnWriteFlash"), BM_CLICK, 0, 0);
    ASSERT_FALSE(main_idle());
    for (const char* name : {"btnVerifyFlash", "btnSearchDevice", "btnSelectModule"})
        EXPECT_FALSE(IsWindowEnabled(main_control(name))) << name;
    EXPECT_TRUE(IsWindowEnabled(main_control("btnStop")));
    HWND gauge = main_control("cgProcess");
    // Past the erase, into the blocks.
    ASSERT_TRUE(pump_until([&] { return gauge_max(gauge) == 16384 && gauge_progress(gauge) > 20; }, 120s));
    SendMessageW(main_control("btnStop"), BM_CLICK, 0, 0);
    // The stop button only asks the job to end; the worker finishes later, and its completion
    // arrives through the messages pumped here.
    ASSERT_TRUE(pump_until([&] { return main_idle(); }, 60s));
    EXPECT_EQ(main_text("edCurrentState"), "user stop");
    EXPECT_EQ(log_lines().back(), "user stop");
    // A stopped job leaves the gauge where it stood, unlike a failed one, which fills it to 100
    // percent.
    EXPECT_LT(gauge_progress(gauge), gauge_max(gauge));
}

TEST_F(window_test, closing_the_main_window_mid_write_lets_the_job_run_out_and_ends_the_loop) {
    write_file(image_path("big.bin"), pattern(512 * 1024, 4));
    start();
    type_text(main_control("edImageName"), image_path("big.bin"));
    SendMessageW(main_control("btnWriteFlash"), BM_CLICK, 0, 0);
    HWND gauge = main_control("cgProcess");
    ASSERT_TRUE(pump_until([&] { return gauge_progress(gauge) > 20; }, 120s));
    PostMessageW(main_window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(pump_until([&] { return quit_seen; }, 60s));
    // The loop ends only once the job has stopped and its completion ran.
    EXPECT_TRUE(main_idle());
    EXPECT_EQ(log_lines().back(), "user stop");
    // The window is hidden but still exists, which is why its log could be read just above.
    EXPECT_FALSE(IsWindowVisible(main_window()));
}

TEST_F(window_test, device_gate_and_bad_images_get_their_messages) {
    fe.ports = std::vector<std::string>{};
    start();
    EXPECT_EQ(main_text("edPortName"), "");
    for (const char* button : {"btnWriteFlash", "btnVerifyFlash", "btnSelectModule"}) {
        SCOPED_TRACE(button);
        messages.clear();
        SendMessageW(main_control(button), BM_CLICK, 0, 0);
        // Comparing the whole vector checks the text and also that exactly one box appeared.
        EXPECT_EQ(messages, std::vector<std::string>{"먼저 장치 찾기를 수행해 주십시오"});
        EXPECT_TRUE(main_idle());
    }
    // A search over the machine's ports finds the adapter.
    fe.ports.reset();
    SendMessageW(main_control("btnSearchDevice"), BM_CLICK, 0, 0);
    // No pumping is needed: the search dialog is modal, so the click returned only after the
    // search had ended.
    ASSERT_EQ(main_text("edPortName"), kFoundPort);

    CreateDirectoryW(to_utf16(folder + "a folder").c_str(), nullptr);
    // 2 GiB, without writing them: the file's end is set past its data.
    const std::string huge = image_path("huge.bin");
    HANDLE file = CreateFileW(to_utf16(huge).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    // 2147483648 bytes, one more than a signed 32-bit integer can hold, and so the smallest size
    // that has to be refused. The shift is done in 64 bits because 1 << 31 does not fit an int.
    end.QuadPart = std::int64_t(1) << 31;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    // The file was opened without sharing, so it has to be closed before the program tries it;
    // otherwise the open would fail instead of the size check.
    CloseHandle(file);
    struct row {
        const char* name;
        std::string path;
        std::string message;
    };
    const row rows[] = {
        {"missing", image_path("missing.bin"), "파일 존재 하지 않습니다."},
        {"empty path", "", "파일 존재 하지 않습니다."},
        {"directory", folder + "a folder", "파일 존재 하지 않습니다."},
        {"2 GiB", huge, "이미지 파일이 너무 큽니다. (2 GiB 미만)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        type_text(main_control("edImageName"), r.path);
        SendMessageW(main_control("btnWriteFlash"), BM_CLICK, 0, 0);
        // Each refused image gives one plain message and starts no job. None of these cases may
        // add to errors, which the check after the locked file compares as a whole.
        EXPECT_EQ(messages, std::vector<std::string>{r.message});
        EXPECT_TRUE(main_idle());
    }
    // A file another program holds without sharing.
    const std::string locked = image_path("locked.bin");
    write_file(locked, pattern(64, 5));
    // A share mode of 0 makes other opens fail, even from the same process. The handle can be
    // closed right after the click because the program tries to open the file while handling it.
    HANDLE holder = CreateFileW(to_utf16(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    type_text(main_control("edImageName"), locked);
    SendMessageW(main_control("btnVerifyFlash"), BM_CLICK, 0, 0);
    CloseHandle(holder);
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot open file " + locked});
    EXPECT_TRUE(main_idle());
    // Every box carries the program's name.
    for (const std::string& title : titles) EXPECT_EQ(title, program_title());
}

TEST_F(window_test, config_ini_that_cannot_be_written_shows_the_write_error) {
    // A folder where config.ini should be: the write fails.
    CreateDirectoryW(to_utf16(folder + "config.ini").c_str(), nullptr);
    start();
    // Stands in for the file dialog: it fills in chosen and returns true, as if the user had
    // confirmed.
    set_file_picker([&](HWND, const std::string&, std::string& chosen) {
        chosen = image_path("chosen.bin");
        return true;
    });
    SendMessageW(main_control("btnSelectImageName"), BM_CLICK, 0, 0);
    // The picked name stays in the field although saving it failed.
    EXPECT_EQ(main_text("edImageName"), image_path("chosen.bin"));
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to write to " + folder + "config.ini"});
}

TEST_F(window_test, picked_image_is_kept_in_config_ini_for_the_next_run) {
    start();
    set_file_picker([&](HWND, const std::string&, std::string& chosen) {
        chosen = image_path("picked.bin");
        return true;
    });
    SendMessageW(main_control("btnSelectImageName"), BM_CLICK, 0, 0);
    // Destroys the first program completely. The second start() shares only the folder with it, so
    // the name can have come back through config.ini alone.
    run.reset();
    splash_shown = false;
    start();
    EXPECT_EQ(main_text("edImageName"), image_path("picked.bin"));
}

TEST_F(window_test, module_folder_with_garbled_text_and_an_empty_image) {
    const std::string modules = folder + "vozuzize\\";
    CreateDirectoryW(to_utf16(modules).c_str(), nullptr);
    for (const char* name : {"empty", "garbled"}) CreateDirectoryW(to_utf16(modules + name).c_str(), nullptr);
    write_text(modules + "empty\\module.info", "no image bytes\n");
    write_file(modules + "empty\\module.bin", {});
    // Neither UTF-8 nor the Korean code page.
    write_text(modules + "garbled\\module.info", std::string("ok \xFF\xFE\x80 end\n"));
    write_file(modules + "garbled\\module.bin", pattern(64, 7));
    start();
    bool shown = false;
    on_module = [&](HWND dialog) {
        shown = true;
        HWND list = find_control(dialog, kModuleForm, "lbModuleList");
        HWND info = find_control(dialog, kModuleForm, "meModuleInfo");
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        const std::string garbled = window_text(info);
        // Only the readable ends of the text are checked; what the undecodable bytes in between
        // turn into is left open.
        EXPECT_EQ(garbled.rfind("ok ", 0), 0u) << garbled;
        EXPECT_NE(garbled.find(" end"), std::string::npos) << garbled;
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(window_text(info), "no image bytes");
        // An empty image writes no block; the gauge keeps its range of 0 .. 100.
        HWND write = find_control(dialog, kModuleForm, "btnWriteFlash");
        // Sent from inside the hook, so the dialog's own loop is not running yet and pump_until
        // handles the messages that finish the write.
        SendMessageW(write, BM_CLICK, 0, 0);
        EXPECT_TRUE(pump_until([&] { return IsWindowEnabled(write) != FALSE; }, 60s));
        HWND gauge = find_control(dialog, kModuleForm, "cgProcess");
        EXPECT_EQ(gauge_max(gauge), 100);
        EXPECT_EQ(window_text(find_control(dialog, kModuleForm, "edCurrentState")), "module write end");
    };
    SendMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.empty() && errors.empty());
    EXPECT_EQ(searches, 2);
}

TEST_F(window_test, an_adapter_that_hangs_up_mid_write_ends_the_job_with_its_status) {
    const std::string port = env_text("ZAZUZAD_TEST_HANGUP_PORT");
    ASSERT_FALSE(port.empty()) << "the hang-up port is mapped by tests/windows/run-under-wine";
    // Limits the search to this one port; otherwise it would find the adapter on kFoundPort.
    fe.ports = std::vector<std::string>{port};
    write_file(image_path("image.bin"), pattern(64 * 1024, 8));
    start();
    ASSERT_EQ(main_text("edPortName"), port);
    type_text(main_control("edImageName"), image_path("image.bin"));
    // 3 + 4 + 16 = 23 commands come before the first page, which leaves 18, numbers 24 to 41, for
    // the first two pages. run_job returns true for a failed job as well, so the status text is
    // checked separately.
    ASSERT_TRUE(run_job("btnWriteFlash"));
    // The search took 3 commands, the write's preparation 4 and its erase
    // 16; the 41st, the second page's PROGRAM, meets the hang-up.
    EXPECT_EQ(main_text("edCurrentState"), "flash program fail 00000100");
    // A failed job is finished like one that succeeded.
    EXPECT_EQ(gauge_percent(main_control("cgProcess")), 100);
    EXPECT_TRUE(IsWindowEnabled(main_control("btnSearchDevice")));
}

// The program file started as a process of its own, ended by force should
// it still run when this goes.
class program_process {
public:
    program_process() = default;
    program_process(const program_process&) = delete;
    program_process& operator=(const program_process&) = delete;
    ~program_process() {
        if (process_.hProcess == nullptr) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // false when it could not be started. An empty working folder: this
    // program's own.
    bool start(const std::wstring& program, const std::wstring& working_folder = L"") {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + program + L"\"";
        return CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              working_folder.empty() ? nullptr : working_folder.c_str(), &startup,
                              &process_) != FALSE;
    }

    // The process's own visible form of that caption, nullptr for none.
    HWND visible_form(const char* caption) const {
        form_search wanted = {process_.dwProcessId, to_utf16(caption), nullptr};
        EnumWindows(&match_form, reinterpret_cast<LPARAM>(&wanted));
        return wanted.found;
    }

    bool ended_within(DWORD timeout_ms) const {
        return WaitForSingleObject(process_.hProcess, timeout_ms) == WAIT_OBJECT_0;
    }
    DWORD exit_code() const {
        DWORD code = 99;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    struct form_search {
        DWORD pid;
        std::wstring caption;
        HWND found;
    };
    static BOOL CALLBACK match_form(HWND window, LPARAM data) {
        auto* search = reinterpret_cast<form_search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t class_name[32] = {};
        GetClassNameW(window, class_name, 32);
        if (pid != search->pid || std::wstring(class_name) != L"ZazuzadForm" || !IsWindowVisible(window))
            return TRUE;
        if (to_utf16(window_text(window)) != search->caption) return TRUE;
        search->found = window;
        return FALSE;
    }

    PROCESS_INFORMATION process_ = {};
};

// Waits, handling no messages, until pred holds or the timeout passes.
bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

// The program file itself, as an operator starts it beside its config.ini:
// splash, search, a write, and the main window closed while it runs.
TEST_F(window_test, the_program_closed_mid_write_ends_with_exit_code_0) {
    const std::wstring program_file = test_support::program_file();
    const std::wstring copy = to_utf16(folder + "zazuzad.exe");
    ASSERT_TRUE(CopyFileW(program_file.c_str(), copy.c_str(), FALSE)) << to_utf8(program_file);
    write_file(image_path("big.bin"), pattern(512 * 1024, 9));
    write_text(folder + "config.ini", "[File]\r\nImageName=" + image_path("big.bin") + "\r\n");

    program_process child;
    ASSERT_TRUE(child.start(copy, to_utf16(folder)));
    HWND splash = nullptr;
    ASSERT_TRUE(wait_for([&] { return (splash = child.visible_form("frmSplash")) != nullptr; }, 30s));
    left_click(find_control(splash, kSplashForm, "Image1"));
    // One click: the splash goes, however idle its loop was.
    ASSERT_TRUE(wait_for([&] { return !IsWindowVisible(splash); }, 10s));
    HWND main = child.visible_form("ZAZUZAD V1.0");
    ASSERT_NE(main, nullptr);
    auto field = [&](const char* name) { return window_text(find_control(main, kMainForm, name)); };
    const bool searched = wait_for([&] { return !field("edPortName").empty() && !child.visible_form("장치 찾기"); }, 60s);
    if (!searched) test_support::take_screenshot("program-search");
    ASSERT_TRUE(searched) << field("meLog");
    EXPECT_EQ(field("edImageName"), image_path("big.bin"));
    SendMessageW(find_control(main, kMainForm, "btnWriteFlash"), BM_CLICK, 0, 0);
    HWND gauge = find_control(main, kMainForm, "cgProcess");
    ASSERT_TRUE(wait_for([&] { return gauge_progress(gauge) > 20; }, 120s));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(child.ended_within(60000));
    EXPECT_EQ(child.exit_code(), 0u);
}

using test_support::make_folders;
using test_support::write_file_by_wide_name;

// The value as the system's profile function reads it.
std::string profile_image_name(const std::string& ini) {
    return test_support::profile_value(ini, "File", "ImageName", "");
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A program folder, an image and a module named as on a Korean desk: the
// image picked, kept in config.ini (as the system reads it) over a restart,
// written and verified through the window; the module listed, described and
// written.
TEST_F(window_test, korean_and_long_names_for_the_program_folder_the_image_and_the_modules) {
    for (const test_support::path_name_case& row : test_support::korean_path_cases()) {
        SCOPED_TRACE(row.name);
        const std::string program_folder = make_folders(folder, row.folder);
        set_program_folder_for_tests(program_folder);
        const std::string image = program_folder + row.file;
        if (row.name == std::string("over_300_characters")) {
            ASSERT_GT(test_support::characters(image), 300u);
        }
        const std::vector<std::uint8_t> bytes = pattern(9000, 11);
        write_file_by_wide_name(image, bytes_text(bytes));
        const std::string module = make_folders(program_folder, "vozuzize/" + row.module);
        write_file_by_wide_name(module + "module.info", "모듈 설명: " + row.module + "\n");
        write_file_by_wide_name(module + "module.bin", bytes_text(pattern(300, 12)));

        searches = 0;
        start();
        set_file_picker([&](HWND, const std::string&, std::string& chosen) {
            chosen = image;
            return true;
        });
        SendMessageW(main_control("btnSelectImageName"), BM_CLICK, 0, 0);
        set_file_picker({});
        EXPECT_EQ(main_text("edImageName"), image);
        // The profile functions take no path past MAX_PATH, in either form.
        if (to_utf16(program_folder + "config.ini").size() < MAX_PATH) {
            EXPECT_EQ(profile_image_name(program_folder + "config.ini"), image);
        }
        run.reset();
        searches = 0;
        start();
        EXPECT_EQ(main_text("edImageName"), image);

        ASSERT_TRUE(run_job("btnWriteFlash"));
        EXPECT_EQ(main_text("edCurrentState"), "flash write end");
        const std::size_t before = log_lines().size();
        ASSERT_TRUE(run_job("btnVerifyFlash"));
        EXPECT_EQ(main_text("edCurrentState"), "flash verify end");
        const std::vector<std::string> lines = log_lines();
        for (std::size_t i = before; i < lines.size(); ++i) EXPECT_NE(lines[i].rfind("F:", 0), 0u) << lines[i];

        std::vector<std::string> listed;
        std::string description;
        on_module = [&](HWND dialog) {
            HWND list = find_control(dialog, kModuleForm, "lbModuleList");
            const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                std::wstring item(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
                item.resize(static_cast<std::size_t>(
                    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
                listed.push_back(to_utf8(item));
            }
            description = window_text(find_control(dialog, kModuleForm, "meModuleInfo"));
            // The close waits for the write, which ends the dialog with OK.
            PostMessageW(find_control(dialog, kModuleForm, "btnWriteFlash"), BM_CLICK, 0, 0);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        };
        SendMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
        on_module = nullptr;
        EXPECT_EQ(listed, std::vector<std::string>{row.module});
        EXPECT_EQ(description, "모듈 설명: " + row.module);
        EXPECT_TRUE(log_has("module write end"));
        EXPECT_TRUE(messages.empty() && errors.empty());
        run.reset();
    }
}

// The program file itself in a folder with a Korean name: its own folder
// (GetModuleFileNameW), its config.ini there, written by the system's own
// profile function as an earlier program did or in UTF-16 by hand, and a
// module below it. Windows starts no program file from a path of MAX_PATH
// characters or more, so the longer folder stops short of that; the module
// files below it lie past it.
TEST_F(window_test, the_program_file_in_a_korean_folder_reads_its_own_files) {
    const std::wstring program_file = test_support::program_file();
    const std::size_t room = MAX_PATH - 1 - to_utf16(folder).size() - std::wstring(L"\\zazuzad.exe").size();
    const struct {
        const char* name;
        std::string folder;
        std::string module;
    } rows[] = {
        {"hangul", "한글 폴더", "모듈 하나"},
        {"near_the_limit",
         test_support::long_part(80, 0) + "/" + test_support::long_part(80, 1) + "/" +
             test_support::long_part(int(room) - 162, 2),
         test_support::long_part(60, 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string program_folder = make_folders(folder, row.folder);
        const std::string image = program_folder + "펌웨어.bin";
        write_file_by_wide_name(image, bytes_text(pattern(64, 13)));
        const std::string module = make_folders(program_folder, "vozuzize/" + row.module);
        write_file_by_wide_name(module + "module.info", "모듈 설명\n");
        write_file_by_wide_name(module + "module.bin", bytes_text(pattern(64, 14)));
        const std::string ini = program_folder + "config.ini";
        if (std::string(row.name) == "hangul") {
            WritePrivateProfileStringW(L"File", L"ImageName", to_utf16(image).c_str(), to_utf16(ini).c_str());
            if (profile_image_name(ini) != image) GTEST_SKIP() << "this desk's code page holds no Hangul";
        } else {
            ASSERT_GT(to_utf16(module + "module.info").size(), std::size_t(MAX_PATH));
            const std::wstring text = L"[File]\r\nImageName=" + to_utf16(image) + L"\r\n";
            std::string bytes = "\xFF\xFE";
            for (const wchar_t c : text) {
                bytes += static_cast<char>(c & 0xFF);
                bytes += static_cast<char>(c >> 8);
            }
            write_file_by_wide_name(ini, bytes);
        }
        const std::wstring copy = to_utf16(program_folder + "zazuzad.exe");
        ASSERT_LT(copy.size(), std::size_t(MAX_PATH));
        ASSERT_TRUE(CopyFileW(program_file.c_str(), copy.c_str(), FALSE)) << to_utf8(program_file);

        program_process child;
        ASSERT_TRUE(child.start(copy));
            HWND splash = nullptr;
        ASSERT_TRUE(wait_for([&] { return (splash = child.visible_form("frmSplash")) != nullptr; }, 30s));
        HWND main = child.visible_form("ZAZUZAD V1.0");
        ASSERT_NE(main, nullptr);
        auto field = [&](const char* name) { return window_text(find_control(main, kMainForm, name)); };
        EXPECT_EQ(field("edImageName"), image);
        left_click(find_control(splash, kSplashForm, "Image1"));
        ASSERT_TRUE(wait_for([&] { return !field("edPortName").empty() && !child.visible_form("장치 찾기"); }, 60s));
        // The module dialog runs its own loop in the program: posted, not sent.
        PostMessageW(find_control(main, kMainForm, "btnSelectModule"), BM_CLICK, 0, 0);
        HWND dialog = nullptr;
        ASSERT_TRUE(wait_for([&] { return (dialog = child.visible_form("모듈 업데이트")) != nullptr; }, 30s));
        HWND list = find_control(dialog, kModuleForm, "lbModuleList");
        EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(window_text(find_control(dialog, kModuleForm, "meModuleInfo")), "모듈 설명");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        ASSERT_TRUE(wait_for([&] { return !child.visible_form("모듈 업데이트"); }, 30s));
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(child.ended_within(60000));
        EXPECT_EQ(child.exit_code(), 0u);
    }
}

// The log after a verify that logs differences, after one stopped and after
// the main window closed mid-verify: every line the window was sent, as one
// append per line gives it. The reports are seen on their way in by a view
// put in the real one's place, which hands it every call.
TEST_F(window_test, after_a_job_a_stop_and_a_close_the_log_has_every_reported_line) {
    write_file(image_path("wrong.bin"), pattern(64 * 1024, 11));
    start();
    type_text(main_control("edImageName"), image_path("wrong.bin"));
    ui_core::TfrmMain& core = run->main();
    std::string expected = main_text("meLog");
    test_support::report_tap_view tap(run->main_view(), core, [&](const platform::copy_data_struct& d) {
        if (const std::optional<std::string> line = test_support::log_line_of(d.lpData, d.cbData)) {
            if (!expected.empty()) expected += "\r\n";
            expected += *line;
        }
    });
    core.attach(tap);
    struct detach {
        ui_core::TfrmMain& core;
        ui_core::window_view& view;
        ~detach() { core.attach(view); }
    } detach_on_exit{core, run->main_view()};
    HWND gauge = main_control("cgProcess");

    ASSERT_TRUE(run_job("btnVerifyFlash"));
    EXPECT_EQ(main_text("edCurrentState"), "flash verify end");
    EXPECT_GT(log_lines().size(), 2u * 64 * 1024 / 16 / 2);
    const std::string log = main_text("meLog");
    EXPECT_TRUE(log == expected) << "log ends " << log.substr(log.size() > 200 ? log.size() - 200 : 0);

    SendMessageW(main_control("btnVerifyFlash"), BM_CLICK, 0, 0);
    ASSERT_TRUE(pump_until([&] { return gauge_progress(gauge) > 20; }, 60s));
    SendMessageW(main_control("btnStop"), BM_CLICK, 0, 0);
    ASSERT_TRUE(pump_until([&] { return main_idle(); }, 60s));
    EXPECT_EQ(log_lines().back(), "user stop");
    EXPECT_TRUE(main_text("meLog") == expected);

    SendMessageW(main_control("btnVerifyFlash"), BM_CLICK, 0, 0);
    ASSERT_TRUE(pump_until([&] { return gauge_progress(gauge) > 20; }, 60s));
    PostMessageW(main_window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(pump_until([&] { return quit_seen; }, 60s));
    EXPECT_FALSE(IsWindowVisible(main_window()));
    EXPECT_EQ(log_lines().back(), "user stop");
    EXPECT_TRUE(main_text("meLog") == expected);
}

// Last of the runner's jobs on the adapter: the image written stays in the
// simulator's flash, which the runner compares with it afterwards.
TEST_F(window_test, write_then_verify_then_verify_a_changed_image) {
    const std::vector<std::uint8_t> image = pattern(100 * 1024 + 5, 6);
    write_file(image_path("image.bin"), image);
    start();
    type_text(main_control("edImageName"), image_path("image.bin"));
    ASSERT_TRUE(run_job("btnWriteFlash"));
    EXPECT_EQ(main_text("edCurrentState"), "flash write end");
    EXPECT_EQ(main_text("edFlashModel"), "SIM25Q32 4MB");
    HWND gauge = main_control("cgProcess");
    // 100 * 1024 + 5 = 102405 bytes are 3200 full blocks of 32 and a last one of 5 bytes.
    EXPECT_EQ(gauge_max(gauge), 3201);
    EXPECT_EQ(gauge_percent(gauge), 100);
    test_support::take_screenshot("main-written");
    const std::string runner_copy = env_text("ZAZUZAD_TEST_IMAGE_FILE");
    if (!runner_copy.empty()) write_file(runner_copy, image);

    std::size_t before = log_lines().size();
    ASSERT_TRUE(run_job("btnVerifyFlash"));
    EXPECT_EQ(main_text("edCurrentState"), "flash verify end");
    std::vector<std::string> lines = log_lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
        // rfind with position 0 looks only at the start of the line, so this is a prefix test. A
        // verify that finds no difference must log no such lines.
        EXPECT_NE(lines[i].rfind("F:", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].rfind("I:", 0), 0u) << lines[i];
    }

    std::vector<std::uint8_t> changed = image;
    // XOR with a nonzero value always changes the byte. Offset 0x1234 lies in the 16-byte row that
    // starts at 0x1230, so exactly one pair of lines is expected.
    changed[0x1234] ^= 0x5A;
    write_file(image_path("changed.bin"), changed);
    type_text(main_control("edImageName"), image_path("changed.bin"));
    before = log_lines().size();
    ASSERT_TRUE(run_job("btnVerifyFlash"));
    lines = log_lines();
    std::vector<std::string> pairs;
    for (std::size_t i = before; i < lines.size(); ++i)
        if (lines[i].rfind("F:", 0) == 0 || lines[i].rfind("I:", 0) == 0) pairs.push_back(lines[i]);
    EXPECT_EQ(pairs, (std::vector<std::string>{qz::verify_line_text('F', 0x1230, 16, image.data() + 0x1230),
                                               qz::verify_line_text('I', 0x1230, 16, changed.data() + 0x1230)}));
    // A verify that finds differences still ends with the same closing line, so the pairs above
    // are what tells the two outcomes apart.
    EXPECT_EQ(lines.back(), "flash verify end");
}

}  // namespace
