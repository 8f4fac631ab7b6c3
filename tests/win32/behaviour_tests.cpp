// What the operator and the workers meet on the program's real windows
// under Wine: the gauge as painted for a range other than 100, the boxes
// and the picker as shown, where a log line lands, the keyboard, the end of
// a modal run, and the GUI dispatcher at the program's end.
#include <gtest/gtest.h>
#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapter/ui_report.h"
#include "platform/gui_dispatch.h"
#include "platform/window.h"
#include "tests/support/report_records.h"
#include "tests/support/win32_files.h"
#include "tests/win32/win32_test_support.h"
#include "ui/core/program.h"
#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_layout.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/run_program.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using namespace std::chrono_literals;
using namespace win32ui;
using test_support::lines_of;
using test_support::test_front_end;
using test_support::window_text;

std::string class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return to_utf8(name);
}

// The program as its entry builds it, with no port to search: the splash is
// clicked away and the search ends at its first tick.
class program_behaviour : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::fresh_temp_folder("zazuzad-behaviour-test");
        set_program_folder_for_tests(folder);
        set_url_opener([](const std::string&) {});
        // No box blocks a test unless it asks for the real ones.
        set_message_handler([](auto&&...) {});
        set_modal_hook([this](HWND dialog) { on_modal(dialog); });
        platform::install_gui_dispatcher(&dispatcher);
        fe.ports = std::vector<std::string>{};
    }

    void TearDown() override {
        run.reset();
        test_support::reset_program_hooks();
        test_support::remove_tree(folder);
    }

    void on_modal(HWND dialog) {
        const std::string caption = window_text(dialog);
        if (caption == "frmSplash") {
            PostMessageW(find_control(dialog, kSplashForm, "Image1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(find_control(dialog, kSplashForm, "Image1"), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        } else if (caption == "장치 찾기") {
            ++searches;
        } else if (caption == "모듈 업데이트") {
            if (on_module) on_module(dialog);
            // A dialog that the test's keys or clicks did not end is closed.
            dispatcher.start_timer(5000, [dialog] {
                if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return;
                ADD_FAILURE() << "the module dialog stayed open";
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            });
        }
    }

    // Handles messages as the program's loop does until pred holds; a
    // WM_QUIT is noted, not passed on.
    bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
        return test_support::pump_until(pred, timeout, quit_seen);
    }
    // Handles every message waiting now.
    void drain() { test_support::drain_messages(quit_seen); }

    void start() {
        run = std::make_unique<ui_core::program>(fe);
        run->show();
        ASSERT_TRUE(pump_until([&] { return searches > 0 && log_has("qz-jtag ready"); }, 30s))
            << "the first activation did not end";
    }

    HWND main_window() const { return reinterpret_cast<HWND>(run->main_view().handle()); }
    HWND main_control(const char* name) const { return find_control(main_window(), kMainForm, name); }
    std::string main_text(const char* name) const { return window_text(main_control(name)); }
    std::vector<std::string> log_lines() const { return lines_of(main_text("meLog")); }
    bool log_has(const std::string& line) const {
        const std::vector<std::string> lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // As if a search had found an adapter: the device gate opens.
    void fill_device_fields() {
        SendMessageW(main_control("edDeviceName"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"VO-DIZI-DED"));
        SendMessageW(main_control("edPortName"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"COM5"));
    }

    // Sends the records to the main window from a worker thread, each
    // returning once the window has handled it, as a job's reports do.
    bool report(const std::vector<ui_message>& records) {
        const platform::window_handle to = run->main_view().handle();
        std::atomic<bool> sent{false};
        bool all = true;
        std::thread worker([&] {
            for (const ui_message& m : records) all = platform::send_copy_data(to, test_support::copy_data_of(m)) && all;
            sent = true;
        });
        const bool done = pump_until([&] { return sent.load(); }, 10s);
        worker.join();
        return done && all;
    }

    std::string folder;
    test_front_end fe;
    win32_dispatcher dispatcher;
    std::unique_ptr<ui_core::program> run;
    std::function<void(HWND)> on_module;
    bool quit_seen = false;
    int searches = 0;
};

// The client area as painted, one 0x00RRGGBB value per pixel, row by row.
struct picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

picture painted(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT client;
    GetClientRect(window, &client);
    picture p;
    p.width = client.right;
    p.height = client.bottom;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, p.width, p.height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    p.pixels.assign(words, words + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (std::uint32_t& px : p.pixels) px &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return p;
}

TEST_F(program_behaviour, the_gauge_paints_the_whole_percentage_of_a_write_of_157_blocks) {
    start();
    HWND gauge = main_control("cgProcess");
    // Block 50 of 157: 31 %.
    ASSERT_TRUE(report({test_support::value_record(UI_PROGRESS_MAX, 157),
                        test_support::value_record(UI_PROGRESS, 50)}));
    EXPECT_EQ(gauge_percent(gauge), 31);
    const picture at_block_50 = painted(gauge);
    // The bar covers 31 % of the inside of the border, on a row the text
    // does not reach.
    const int inside = at_block_50.width - 2;
    int bar = 0;
    while (1 + bar < at_block_50.width - 1 && at_block_50.at(1 + bar, 2) == 0) ++bar;
    EXPECT_EQ(bar, inside * 31 / 100);
    EXPECT_EQ(at_block_50.at(1 + bar, 2), 0xFFFFFFu);

    // Bar and text are those of 31 % of 100, pixel for pixel.
    ASSERT_TRUE(report({test_support::value_record(UI_PROGRESS_MAX, 100),
                        test_support::value_record(UI_PROGRESS, 31)}));
    const picture at_31_of_100 = painted(gauge);
    EXPECT_TRUE(at_block_50.pixels == at_31_of_100.pixels) << "block 50 of 157 is not painted as 31 %";
    // And not those of 50 %: the picture shows what the gauge draws.
    ASSERT_TRUE(report({test_support::value_record(UI_PROGRESS, 50)}));
    EXPECT_FALSE(at_block_50.pixels == painted(gauge).pixels);
}

// A box as the operator sees it.
struct box_seen {
    bool found = false;
    std::string title, text;
    bool error_icon = false, any_icon = false;
    std::vector<int> buttons;
};

BOOL CALLBACK note_box(HWND window, LPARAM data) {
    if (class_of(window) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK note_box_child(HWND child, LPARAM data) {
    auto* seen = reinterpret_cast<box_seen*>(data);
    if (!IsWindowVisible(child)) return TRUE;
    const std::string name = class_of(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_stricmp(name.c_str(), "Button") == 0) {
        seen->buttons.push_back(GetDlgCtrlID(child));
    } else if (_stricmp(name.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        seen->any_icon = seen->any_icon || icon != nullptr;
        seen->error_icon = seen->error_icon || icon == LoadIconW(nullptr, IDI_HAND);
    } else if (GetDlgCtrlID(child) == 0xFFFF) {
        seen->text = window_text(child);
    }
    return TRUE;
}

// Reads the first box of this thread once it shows and presses its OK,
// from the box's own modal loop; gives up after about 5 s.
class box_reader {
public:
    explicit box_reader(win32_dispatcher& dispatcher) : dispatcher_(dispatcher) { arm(); }
    ~box_reader() { dispatcher_.stop_timer(timer_); }
    box_seen seen;

private:
    void arm() {
        timer_ = dispatcher_.start_timer(20, [this] { look(); });
    }
    void look() {
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &note_box, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr) {
            if (++tries_ < 250) arm();
            return;
        }
        seen.found = true;
        seen.title = window_text(box);
        EnumChildWindows(box, &note_box_child, reinterpret_cast<LPARAM>(&seen));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // A box that OK does not close is ended, so the test goes on.
        timer_ = dispatcher_.start_timer(2000, [box] {
            if (!IsWindow(box)) return;
            ADD_FAILURE() << "the box stayed open after OK";
            EndDialog(box, IDCANCEL);
        });
    }
    win32_dispatcher& dispatcher_;
    UINT_PTR timer_ = 0;
    int tries_ = 0;
};

TEST_F(program_behaviour, boxes_show_the_program_title_their_text_and_the_icon_of_their_kind) {
    start();
    // A folder where config.ini should be: saving the picked image fails.
    CreateDirectoryW(to_utf16(folder + "config.ini").c_str(), nullptr);
    set_file_picker([&](HWND, const std::string&, std::string& chosen) {
        chosen = folder + "picked.bin";
        return true;
    });
    struct row {
        const char* name;
        const char* button;
        std::string text;
        bool error_icon;
    };
    const row rows[] = {
        {"the device gate's message", "btnWriteFlash", "먼저 장치 찾기를 수행해 주십시오", false},
        {"the error box", "btnSelectImageName", "Unable to write to " + folder + "config.ini", true},
    };
    set_message_handler({});  // the real boxes
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        box_reader reader(dispatcher);
        SendMessageW(main_control(r.button), BM_CLICK, 0, 0);
        ASSERT_TRUE(reader.seen.found) << "no box was shown";
        EXPECT_EQ(reader.seen.title, program_title());
        EXPECT_EQ(reader.seen.text, r.text);
        EXPECT_EQ(reader.seen.error_icon, r.error_icon);
        EXPECT_EQ(reader.seen.any_icon, r.error_icon) << "a message carries no icon";
        EXPECT_EQ(reader.seen.buttons, std::vector<int>{IDOK});
    }
}

TEST_F(program_behaviour, the_picker_hides_the_read_only_box_and_can_be_resized) {
    start();
    struct dialog_seen {
        bool found = false, read_only_box_shown = true, sizeable = false;
    } seen;
    // The picker is modal in this thread; another one reads and cancels it.
    std::thread driver([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && dialog == nullptr; ++i) {
            dialog = FindWindowW(L"#32770", L"플래쉬 이미지 파일");
            if (dialog == nullptr) Sleep(10);
        }
        if (dialog == nullptr) return;
        seen.found = true;
        Sleep(100);  // the dialog sets its controls up after it shows
        HWND read_only = GetDlgItem(dialog, chx1);
        seen.read_only_box_shown = read_only != nullptr && IsWindowVisible(read_only);
        seen.sizeable = (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageW(main_control("btnSelectImageName"), BM_CLICK, 0, 0);
    driver.join();
    ASSERT_TRUE(seen.found) << "no picker was shown";
    EXPECT_FALSE(seen.read_only_box_shown);
    EXPECT_TRUE(seen.sizeable);
    EXPECT_EQ(main_text("edImageName"), "");
}

TEST_F(program_behaviour, a_report_lands_on_a_new_last_line_wherever_the_operator_left_the_caret) {
    start();
    ASSERT_TRUE(report({test_support::text_record(UI_LOG, "first line"),
                        test_support::text_record(UI_LOG, "second line")}));
    pump_until([&] { return !log_lines().empty() && log_lines().back() == "second line"; }, 5s);
    const std::vector<std::string> before = log_lines();
    ASSERT_EQ(before.back(), "second line");
    HWND log = main_control("meLog");
    const int length = GetWindowTextLengthW(log);
    struct row {
        const char* name;
        int from, to;  // the selection the operator leaves, -1: the end
    };
    const row rows[] = {
        {"caret at the start", 0, 0},
        {"a word selected in the middle", length - 17, length - 13},
        {"everything selected", 0, -1},
    };
    std::vector<std::string> want = before;
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(r.from), static_cast<LPARAM>(r.to));
        const std::string line = "status " + std::to_string(++n);
        ASSERT_TRUE(report({test_support::text_record(UI_STATUS, line)}));
        want.push_back(line);
        // However the log takes its lines in, this one shows soon.
        pump_until([&] { return main_text("meLog").find(line) != std::string::npos; }, 5s);
        EXPECT_EQ(log_lines(), want);
        EXPECT_EQ(main_text("edCurrentState"), line);
    }
}

// Keys as the operator types them: posted to the window with the focus and
// taken from the queue by the program's loop.
void post_key(HWND focus, UINT key) {
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

TEST_F(program_behaviour, tab_walks_the_main_window_and_escape_leaves_it_open) {
    start();
    ASSERT_TRUE(IsWindowVisible(main_window()));
    struct row {
        const char* from;
        const char* to;
    };
    // Across the groups too, in the forms' tab order.
    const row rows[] = {
        {"edImageName", "btnSelectImageName"},
        {"btnStop", "edFlashModel"},
        {"edFlashInfo", "edDeviceName"},
        {"edPortName", "meLog"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.from);
        SetFocus(main_control(r.from));
        ASSERT_EQ(GetFocus(), main_control(r.from));
        post_key(GetFocus(), VK_TAB);
        drain();
        EXPECT_EQ(GetFocus(), main_control(r.to));
    }
    SetFocus(main_control("edImageName"));
    post_key(GetFocus(), VK_ESCAPE);
    drain();
    EXPECT_TRUE(IsWindowVisible(main_window()));
    EXPECT_FALSE(quit_seen) << "Escape ended the program";
}

TEST_F(program_behaviour, escape_ends_the_module_dialog_with_cancel) {
    start();
    fill_device_fields();
    bool closed_by_escape = true;
    on_module = [&](HWND dialog) {
        HWND list = find_control(dialog, kModuleForm, "lbModuleList");
        SetFocus(list);
        post_key(list, VK_ESCAPE);
        // A key that does not reach the dialog leaves it open: closed later.
        dispatcher.start_timer(3000, [&, dialog] {
            if (!IsWindowVisible(dialog)) return;
            closed_by_escape = false;
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        });
    };
    const int searches_before = searches;
    SendMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
    EXPECT_TRUE(closed_by_escape);
    // Cancel: no search follows.
    EXPECT_EQ(searches, searches_before);
}

TEST_F(program_behaviour, a_path_longer_than_its_field_can_be_typed_in_whole) {
    start();
    const std::wstring path = L"C:\\플래쉬 이미지\\" + std::wstring(200, L'a') + L"\\image.bin";
    for (const char* name : {"edImageName", "edFlashModel", "edFlashInfo"}) {
        SCOPED_TRACE(name);
        HWND field = main_control(name);
        SetFocus(field);
        for (const wchar_t c : path) PostMessageW(field, WM_CHAR, c, 1);
        drain();
        EXPECT_EQ(to_utf16(window_text(field)), path);
    }
}

TEST_F(program_behaviour, a_modal_run_gives_the_activation_back_and_leaves_its_owner_as_it_found_it) {
    start();
    fill_device_fields();
    struct row {
        const char* name;
        bool owner_enabled;
        bool other_window_active;  // the operator went to another window meanwhile
    };
    // An owner that another run had disabled is that run's to enable.
    const row rows[] = {
        {"owner enabled", true, false},
        {"another window active at the end", true, true},
        {"owner found disabled", false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        HWND other = nullptr;
        on_module = [&](HWND dialog) {
            EXPECT_FALSE(IsWindowEnabled(main_window()));
            if (r.other_window_active) {
                other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                                        100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
                SetActiveWindow(other);
                EXPECT_EQ(GetActiveWindow(), other);
            }
            PostMessageW(find_control(dialog, kModuleForm, "btnClose"), BM_CLICK, 0, 0);
        };
        EnableWindow(main_window(), r.owner_enabled ? TRUE : FALSE);
        SendMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
        EXPECT_EQ(IsWindowEnabled(main_window()) != FALSE, r.owner_enabled);
        if (r.owner_enabled) {
            EXPECT_EQ(GetActiveWindow(), main_window());
        }
        if (other != nullptr) DestroyWindow(other);
    }
    EnableWindow(main_window(), TRUE);
}

TEST_F(program_behaviour, a_quit_met_inside_a_modal_run_ends_the_programs_loop_as_well) {
    start();
    fill_device_fields();
    on_module = [](HWND) { PostQuitMessage(7); };
    // Should the quit be lost, the loop ends anyway, with another code.
    const UINT_PTR guard = dispatcher.start_timer(5000, [] { PostQuitMessage(99); });
    PostMessageW(main_control("btnSelectModule"), BM_CLICK, 0, 0);
    const int code = run_message_loop();
    dispatcher.stop_timer(guard);
    EXPECT_EQ(code, 7) << "the program's loop went on after the quit";
}

TEST_F(program_behaviour, the_run_ends_refusing_every_worker_call_before_its_windows_go) {
    // Closes the main window once its first activation has ended.
    HWND main = nullptr;
    std::function<void()> close_when_ready = [&] {
        main = FindWindowW(L"ZazuzadForm", L"ZAZUZAD V1.0");
        HWND log = main ? find_control(main, kMainForm, "meLog") : nullptr;
        if (log != nullptr && window_text(log).find("qz-jtag ready") != std::string::npos)
            PostMessageW(main, WM_CLOSE, 0, 0);
        else
            dispatcher.start_timer(20, close_when_ready);
    };
    dispatcher.start_timer(20, close_when_ready);
    const UINT_PTR guard = dispatcher.start_timer(15000, [] { PostQuitMessage(99); });
    EXPECT_EQ(run_program(fe, dispatcher), 0);
    dispatcher.stop_timer(guard);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(IsWindow(main));

    // A worker that still runs: its report and its call into the GUI thread
    // return at once, refused. Nothing retrieves messages any more, so a
    // call that is taken in waits for ever: the wait here is bounded.
    std::atomic<int> sent{-1}, called{-1};
    std::thread worker([&] {
        const ui_message status = test_support::text_record(UI_STATUS, "late");
        sent = platform::send_copy_data(reinterpret_cast<platform::window_handle>(main),
                                        test_support::copy_data_of(status));
        called = platform::run_in_gui_thread([] {});
    });
    for (int i = 0; i < 3000 && called.load() < 0; ++i) Sleep(1);
    const bool returned = called.load() >= 0;
    if (!returned) dispatcher.shut_down();  // releases the worker
    worker.join();
    EXPECT_TRUE(returned) << "a worker's call after the end waited for the GUI thread";
    EXPECT_EQ(sent.load(), 0);
    EXPECT_EQ(called.load(), 0);
}

// A worker waiting in a call when the dispatcher goes is released, refused,
// and its call never runs.
TEST(gui_dispatcher_end, a_worker_waiting_when_the_dispatcher_goes_is_refused) {
    auto gui = std::make_unique<win32_dispatcher>();
    platform::install_gui_dispatcher(gui.get());
    std::atomic<bool> ran{false};
    std::atomic<int> called{-1};
    std::thread worker([&] { called = platform::run_in_gui_thread([&] { ran = true; }); });
    // The call is queued once the dispatcher's window has a message for it.
    MSG msg;
    for (int i = 0; i < 3000 && !PeekMessageW(&msg, gui->window(), 0, 0, PM_NOREMOVE); ++i) Sleep(1);
    platform::install_gui_dispatcher(nullptr);
    // A dispatcher that does not refuse it leaves both threads waiting.
    std::atomic<bool> gone{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 5000 && !gone.load(); ++i) Sleep(1);
        if (gone.load()) return;
        std::fprintf(stderr, "gui_dispatcher_end: the dispatcher's end waits on its worker\n");
        std::fflush(stderr);
        ExitProcess(1);
    });
    gui.reset();
    gone = true;
    watchdog.join();
    for (int i = 0; i < 3000 && called.load() < 0; ++i) Sleep(1);
    ASSERT_GE(called.load(), 0) << "the worker still waits";
    worker.join();
    EXPECT_EQ(called.load(), 0);
    EXPECT_FALSE(ran.load());
}

}  // namespace
