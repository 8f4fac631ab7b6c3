// The Windows front end's support pieces on real Win32 windows under Wine:
// text conversion, the gauge, the GUI dispatcher, modal runs and fonts.
#include <gtest/gtest.h>
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/log_edit.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"
#include "tests/win32/screenshot.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace win32ui;
using test_support::window_wtext;

// Each row is checked in both directions, so its two strings must convert into each other exactly.
// Inputs that lose something on the way are checked one way each, after the loop.
TEST(utf16, converts_both_ways_at_the_boundary) {
    struct row {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
    // The embedded nul row passes the length 3 because a string built from the bare literal would
    // end at the nul. In the last row U+1F600 lies 0xF600 above 0x10000: the upper ten bits 0x3D
    // give D83D, the lower ten bits 0x200 give DE00.
    const row rows[] = {
        {"empty", "", L""},
        {"ascii", "COM12", L"COM12"},
        {"korean", "플래쉬 이미지 파일", L"플래쉬 이미지 파일"},
        {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"outside the basic plane", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_utf16(r.utf8), r.utf16);
        EXPECT_EQ(to_utf8(r.utf16), r.utf8);
    }
    // What cannot be converted is replaced, never dropped or cut short.
    EXPECT_EQ(to_utf16("a\xFF" "b"), L"a\xFFFD" L"b");
    // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD. The literals
    // are split before b because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(to_utf8(L"a\xD800" L"b"), "a\xEF\xBF\xBD" "b");
}

// A top-level window for controls under test, destroyed with the fixture.
class window_test : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks top for null.
    void SetUp() override {
        register_gauge_class();
        top = CreateWindowExW(0, L"STATIC", L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 600, 200,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override {
        // DestroyWindow takes child and owned windows with it, so a test need not destroy what it
        // created under top.
        if (top) DestroyWindow(top);
    }
    HWND top = nullptr;
};

using gauge_window = window_test;

TEST_F(gauge_window, keeps_its_range_rules) {
    HWND g = create_gauge(top, 10, 10, 469, 25, 100);
    ASSERT_NE(g, nullptr);
    enum op { none, set_min, set_max, set_progress };
    // The last four fields are the whole state expected after the step, so a setter that wrongly
    // moves another value fails its row too.
    struct row {
        const char* name;
        op what;
        int value;
        int min, max, progress, percent;
    };
    // Each row acts on the state the rows before it left.
    const row rows[] = {
        {"starts at 0 of 0 .. 100", none, 0, 0, 100, 0, 0},
        {"progress inside the range", set_progress, 42, 0, 100, 42, 42},
        {"progress above the maximum is clamped", set_progress, 150, 0, 100, 100, 100},
        {"progress below the minimum is clamped", set_progress, -5, 0, 100, 0, 0},
        {"a maximum of 0 is ignored", set_max, 0, 0, 100, 0, 0},
        {"a maximum below the minimum is ignored", set_max, -10, 0, 100, 0, 0},
        {"a minimum at the maximum is ignored", set_min, 100, 0, 100, 0, 0},
        {"a new maximum", set_max, 3, 0, 3, 0, 0},
        {"the whole percentage, cut down", set_progress, 2, 0, 3, 2, 66},
        {"a lower maximum pulls the progress in", set_max, 1, 0, 1, 1, 100},
        {"a minimum raises the progress", set_min, -4, -4, 1, 1, 100},
        {"the widest range does not overflow", set_max, INT_MAX, -4, INT_MAX, 1, 0},
        {"progress at the top of the widest range", set_progress, INT_MAX, -4, INT_MAX, INT_MAX, 100},
        {"a minimum at the lowest int", set_min, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 100},
        {"progress at the middle of it", set_progress, 0, INT_MIN, INT_MAX, 0, 50},
    };
    // A row calls one setter at most. The row with none calls no setter and checks the gauge as
    // created.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.what == set_min) gauge_set_min(g, r.value);
        if (r.what == set_max) gauge_set_max(g, r.value);
        if (r.what == set_progress) gauge_set_progress(g, r.value);
        EXPECT_EQ(gauge_min(g), r.min);
        EXPECT_EQ(gauge_max(g), r.max);
        EXPECT_EQ(gauge_progress(g), r.progress);
        // The percentage is the distance above the minimum over the span, cut down: 2 in 0 .. 3
        // gives 200 / 3 = 66. For 0 in INT_MIN .. INT_MAX it is 2147483648 * 100 / 4294967295 =
        // 50, where neither the span nor the product fits in a 32-bit int.
        EXPECT_EQ(gauge_percent(g), r.percent);
    }
}

TEST_F(gauge_window, repaints_only_when_the_percentage_changes) {
    HWND g = create_gauge(top, 10, 10, 469, 25, 100);
    // With 1000 steps one per cent is 10 blocks, so most calls leave the percentage as it was.
    gauge_set_max(g, 1000);
    // Read after the new maximum is set, so a repaint caused by that does not count. No messages
    // are pumped in this test, so the count has to rise before gauge_set_progress returns.
    const int before = gauge_repaints(g);
    for (int block = 0; block <= 9; ++block) gauge_set_progress(g, block);  // still 0 %
    EXPECT_EQ(gauge_repaints(g), before);
    gauge_set_progress(g, 10);
    EXPECT_EQ(gauge_repaints(g), before + 1);
    // Blocks 11 to 999 take the gauge from 1 % to 99 %, which is 98 changes. With the one at block
    // 10 that makes the 99 expected below.
    for (int block = 11; block < 1000; ++block) gauge_set_progress(g, block);
    EXPECT_EQ(gauge_percent(g), 99);
    EXPECT_EQ(gauge_repaints(g), before + 99);
}

// Counts the pixels of one colour in a rectangle of the window as drawn.
int count_pixels(HWND hwnd, const RECT& area, COLORREF colour) {
    // The test runs no message loop before counting, so a pending WM_PAINT is forced through here;
    // otherwise the old pixels would be read.
    UpdateWindow(hwnd);
    HDC dc = GetDC(hwnd);
    int n = 0;
    // The right and bottom edges are exclusive: {1, 1, 50, 24} covers 49 * 23 = 1127 pixels.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (GetPixel(dc, x, y) == colour) ++n;
    ReleaseDC(hwnd, dc);
    return n;
}

TEST_F(gauge_window, draws_a_black_bar_on_white_with_readable_text) {
    HWND g = create_gauge(top, 10, 10, 200, 25, 100);
    SendMessageW(g, WM_SETFONT, reinterpret_cast<WPARAM>(form_font(12)), TRUE);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // Client coordinates of the 200 x 25 gauge, one pixel in from its edge so that the border is
    // not counted. At 50 % the bar ends near x = 100, so the left area lies wholly inside it and
    // the right one wholly outside. Both must also be free of text.
    const RECT left_quarter{1, 1, 50, 24}, right_quarter{150, 1, 199, 24}, middle{60, 1, 140, 24};
    const RECT border_top{0, 0, 200, 1};

    gauge_set_progress(g, 50);
    // The result is ignored: without a shot directory the call returns false at once, and the
    // pixel checks do not depend on it.
    test_support::take_screenshot("gauge_half");
    EXPECT_EQ(count_pixels(g, border_top, black), 200);
    EXPECT_EQ(count_pixels(g, left_quarter, black), 49 * 23);
    EXPECT_EQ(count_pixels(g, right_quarter, white), 49 * 23);

    // The text shows white over the bar and black over the white.
    gauge_set_progress(g, 100);
    // The middle area holds 80 * 23 = 1840 pixels. Text must colour some of them but fewer than
    // 920; a count above that would mean the background itself has the text's colour.
    const int area = 80 * 23;
    const int white_text = count_pixels(g, middle, white);
    EXPECT_GT(white_text, 0);
    EXPECT_LT(white_text, area / 2);
    gauge_set_progress(g, 0);
    const int black_text = count_pixels(g, middle, black);
    EXPECT_GT(black_text, 0);
    EXPECT_LT(black_text, area / 2);
}

using log_window = window_test;

TEST_F(log_window, appends_lines_past_the_default_text_limit) {
    HWND log = create_log_edit(top, 6, 6, 580, 150, 101);
    ASSERT_NE(log, nullptr);
    const LONG style = GetWindowLongW(log, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_FALSE(style & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL));  // wraps, no scroll bars

    append_log_line(log, "qz-jtag ready");
    EXPECT_EQ(window_wtext(log), L"qz-jtag ready");
    append_log_line(log, "탐색 포트 : COM12");
    append_log_line(log, "");
    EXPECT_EQ(window_wtext(log), L"qz-jtag ready\r\n탐색 포트 : COM12\r\n");

    // An edit stops at 30000 characters unless its limit is raised.
    const std::string long_line(1000, 'x');
    for (int i = 0; i < 40; ++i) append_log_line(log, long_line);
    const std::wstring text = window_wtext(log);
    EXPECT_GT(text.size(), 40u * 1000u);
    EXPECT_EQ(text.substr(text.size() - 1002), L"\r\n" + std::wstring(1000, L'x'));
    EXPECT_EQ(SendMessageW(log, EM_GETLINECOUNT, 0, 0) >= 43, true);
}

class dispatcher_test : public window_test {
protected:
    void SetUp() override {
        window_test::SetUp();
        platform::install_gui_dispatcher(&gui);
    }
    // The dispatcher is uninstalled before the window goes and before gui, a member, is destroyed
    // with the fixture, so the platform layer is not left with a dangling pointer.
    void TearDown() override {
        platform::install_gui_dispatcher(nullptr);
        window_test::TearDown();
    }
    win32_dispatcher gui;
};

TEST_F(dispatcher_test, a_worker_call_runs_in_the_gui_thread_and_waits) {
    EXPECT_EQ(win32_dispatcher::instance(), &gui);
    const DWORD gui_thread = GetCurrentThreadId();
    DWORD ran_in = 0;
    // Atomic because the GUI thread polls it while the worker runs. result and ran_in can be
    // plain: they are written before returned is set and read after the join.
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = platform::run_in_gui_thread([&] { ran_in = GetCurrentThreadId(); });
        returned = true;
    });
    // Gives the worker time to reach its call, so that the check below sees it waiting and not
    // merely unstarted.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned.load());  // no message retrieved yet
    ASSERT_TRUE(pump_messages_until([&] { return returned.load(); }, 5s));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ran_in, gui_thread);

    // From the GUI thread itself the call runs at once.
    bool direct = false;
    EXPECT_TRUE(platform::run_in_gui_thread([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST_F(dispatcher_test, refuses_every_call_once_shut_down) {
    gui.shut_down();
    bool ran = false;
    // Starts as true so that the refusal has to change it.
    bool result = true;
    std::thread worker([&] { result = platform::run_in_gui_thread([&] { ran = true; }); });
    worker.join();  // returns without any message retrieved
    EXPECT_FALSE(result);
    EXPECT_FALSE(platform::run_in_gui_thread([&] { ran = true; }));
    // A call that had been queued in spite of the refusal would run during this pump and set ran.
    pump_messages_until([] { return false; }, 50ms);
    EXPECT_FALSE(ran);
}

TEST_F(dispatcher_test, posted_calls_run_later_in_order_in_the_gui_thread) {
    const DWORD gui_thread = GetCurrentThreadId();
    std::string order;
    bool all_in_gui = true;
    std::thread worker([&] {
        for (char c : std::string("abc"))
            gui.post([&, c] {
                order += c;
                all_in_gui = all_in_gui && GetCurrentThreadId() == gui_thread;
            });
    });
    worker.join();
    // post does not wait for its call: the worker has finished, yet nothing has run because no
    // message was handled.
    EXPECT_EQ(order, "");
    ASSERT_TRUE(pump_messages_until([&] { return order.size() == 3; }, 5s));
    EXPECT_EQ(order, "abc");
    EXPECT_TRUE(all_in_gui);
}

TEST_F(dispatcher_test, a_timer_fires_once_and_a_stopped_one_never) {
    int fired = 0, stopped_fired = 0;
    const UINT_PTR id = gui.start_timer(20, [&] { ++fired; });
    const UINT_PTR stopped = gui.start_timer(20, [&] { ++stopped_fired; });
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, stopped);
    // Stopped before any message is handled, so it has had no chance to fire.
    gui.stop_timer(stopped);
    ASSERT_TRUE(pump_messages_until([&] { return fired > 0; }, 5s));
    // 150 ms is over seven periods of 20 ms, long enough for a repeating timer to push fired past
    // 1 or for the stopped one to show up.
    pump_messages_until([] { return false; }, 150ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(stopped_fired, 0);
}

TEST_F(dispatcher_test, a_modal_run_keeps_serving_workers_and_disables_its_owner) {
    HWND dialog = CreateWindowExW(0, L"STATIC", L"dialog", WS_POPUP | WS_CAPTION, 50, 50, 200, 100, top,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(dialog, nullptr);
    int modal_result = ui_core::mrNone;
    BOOL owner_enabled_inside = TRUE;
    std::thread worker;
    set_modal_hook([&](HWND shown) {
        EXPECT_EQ(shown, dialog);
        EXPECT_TRUE(IsWindowVisible(dialog));
        // The worker's completion ends the run, as a module write does.
        worker = std::thread([&] {
            platform::run_in_gui_thread([&] {
                owner_enabled_inside = IsWindowEnabled(top);
                modal_result = ui_core::mrOk;
            });
        });
    });
    const int result = run_modal(dialog, top, [&] { return modal_result; });
    set_modal_hook(nullptr);
    worker.join();
    EXPECT_EQ(result, ui_core::mrOk);
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_FALSE(IsWindowVisible(dialog));

    // A dialog destroyed during its run ends it with Cancel.
    set_modal_hook([&](HWND shown) { gui.post([shown] { DestroyWindow(shown); }); });
    EXPECT_EQ(run_modal(dialog, top, [] { return ui_core::mrNone; }), ui_core::mrCancel);
    set_modal_hook(nullptr);
    EXPECT_TRUE(IsWindowEnabled(top));
}

// true when every character of text has a glyph in font.
bool has_glyphs(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // wchar_t is 16 bits wide on Windows, so the string can serve as the WORD array for the
    // indices.
    std::wstring indices(text.size(), L'\0');
    // With this flag a character without a glyph gets the index 0xFFFF. A failed call returns
    // GDI_ERROR, which does not match the text's length.
    const DWORD n = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()),
                                     reinterpret_cast<WORD*>(indices.data()), GGI_MARK_NONEXISTING_GLYPHS);
    // The font is taken out of the DC before the release, so the caller may delete it afterwards.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return n == text.size() && indices.find(static_cast<wchar_t>(0xFFFF)) == std::wstring::npos;
}

TEST(fonts, the_named_korean_faces_render_korean) {
    const std::wstring korean = L"진행내용 탐색 포트 모듈 선택";
    HFONT form = form_font(12);
    HFONT log = log_font(12);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(log, nullptr);
    // The runner maps both names to installed fonts.
    EXPECT_EQ(font_face(form), "굴림");
    EXPECT_EQ(font_face(log), "굴림체");
    EXPECT_TRUE(has_glyphs(form, korean));
    EXPECT_TRUE(has_glyphs(log, korean));
    EXPECT_EQ(form_font(12), form);  // made once
    // The display the runner sets up gives title bars and boxes Hangul too.
    NONCLIENTMETRICSW metrics{};
    // cbSize tells the system which version of the structure it gets and must be set before the
    // call.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    for (const LOGFONTW* system_font : {&metrics.lfCaptionFont, &metrics.lfMessageFont}) {
        HFONT font = CreateFontIndirectW(system_font);
        EXPECT_TRUE(has_glyphs(font, korean)) << to_utf8(system_font->lfFaceName);
        // This font was made in the loop and is deleted here; those from form_font and log_font
        // are shared and stay alive.
        DeleteObject(font);
    }
    LOGFONTW lf{};
    GetObjectW(form, sizeof lf, &lf);
    // A negative height asks for the character height without internal leading, so size 12 is
    // stored as -12.
    EXPECT_EQ(lf.lfHeight, -12);
}

// Waits for the picker's dialog from another thread and answers it.
class picker_driver {
public:
    // name: typed into the file name field before OK; nullptr: Cancel.
    explicit picker_driver(const wchar_t* name) : name_(name) {
        // Started in the constructor's body, when the members run() uses are already initialised.
        thread_ = std::thread([this] { run(); });
    }
    ~picker_driver() { thread_.join(); }
    std::wstring folder, shown_name;
    bool found = false;

private:
    void run() {
        HWND dialog = nullptr;
        // 500 tries 10 ms apart, about five seconds. After that found stays false and the test
        // reports it.
        for (int i = 0; i < 500 && dialog == nullptr; ++i) {
            // #32770 is the window class of Windows dialogs; the title tells this one from others.
            dialog = FindWindowW(L"#32770", L"플래쉬 이미지 파일");
            if (dialog == nullptr) Sleep(10);
        }
        if (dialog == nullptr) return;
        found = true;
        Sleep(100);  // the dialog reads its folder after it shows
        wchar_t buffer[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
        folder = buffer;
        // Cleared so that a failed query leaves an empty name and not the folder from the query
        // before.
        buffer[0] = L'\0';
        SendMessageW(dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
        shown_name = buffer;
        if (name_ != nullptr) {
            // The file name field can be either of these controls, depending on the dialog's
            // style, so both are set.
            SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(name_));
            SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name_));
            // Posted, not sent, so this thread does not wait for the dialog to close. The results
            // are stored before this point.
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        } else {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }
    const wchar_t* name_;
    std::thread thread_;
};

TEST(file_picker, opens_on_the_current_folder_and_name_and_takes_a_new_name) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW returns a path ending in a backslash, so none is added. The Korean name takes
    // the path through the text conversion as well.
    std::wstring folder = std::wstring(temp) + L"피커";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string current = to_utf8(folder) + "\\image.bin";
    HANDLE file = CreateFileW(to_utf16(current).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    std::string chosen = "untouched";
    bool confirmed = false;
    {
        // Must exist before the call below, which blocks until the driver answers the dialog.
        picker_driver driver(L"new image.bin");
        confirmed = pick_image_file(nullptr, current, chosen);
        // the driver thread joins here
        SCOPED_TRACE("confirmed");
        ASSERT_TRUE(driver.found);
        EXPECT_EQ(driver.folder, folder);
        EXPECT_EQ(driver.shown_name, L"image.bin");
    }
    EXPECT_TRUE(confirmed);
    // A file that does not exist is accepted.
    EXPECT_EQ(chosen, to_utf8(folder) + "\\new image.bin");

    // Reset so that a cancelled dialog can be seen to leave the caller's string alone.
    chosen = "untouched";
    {
        picker_driver driver(nullptr);
        confirmed = pick_image_file(nullptr, current, chosen);
    }
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(chosen, "untouched");
    // RemoveDirectoryW removes empty folders only, so the file goes first.
    DeleteFileW(to_utf16(current).c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(app_support, boxes_carry_the_program_title_and_the_folder_ends_with_a_separator) {
    EXPECT_EQ(program_title(), "win32_ui_tests");
    const std::string folder = program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_NE(GetFileAttributesW(to_utf16(folder + "win32_ui_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);

    std::string title, text;
    message_kind kind = message_kind::information;
    set_message_handler([&](message_kind k, const std::string& t, const std::string& x, HWND, UINT) {
        kind = k;
        title = t;
        text = x;
    });
    show_error_box("Unable to write to C:\\x\\config.ini");
    set_message_handler(nullptr);
    EXPECT_EQ(kind, message_kind::error);
    EXPECT_EQ(title, "win32_ui_tests");
    EXPECT_EQ(text, "Unable to write to C:\\x\\config.ini");

    set_program_folder_for_tests("C:\\work\\here");
    EXPECT_EQ(program_folder(), "C:\\work\\here\\");
    set_program_folder_for_tests("");
    EXPECT_EQ(program_folder(), folder);
}

}  // namespace
