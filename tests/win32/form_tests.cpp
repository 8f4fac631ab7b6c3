// The four Win32 forms on real windows, with a core that records what the
// windows tell it: places and sizes, tab order, fonts that hold the Korean
// glyphs, the log memo, read-only fields, clicks, list selection, timer,
// reports, close and modal runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/win32_test_support.h"
#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using namespace std::chrono_literals;
using namespace win32ui;
using ui_core::control;
using ui_core::window_kind;
using test_support::left_click;
using test_support::name_of;
using test_support::rect_in_parent;

// The form itself is named here and not looked up, so a click on bare form background is recorded
// as "click form".
std::string name(control c) { return c == control::form ? "form" : ui_core::control_name(c); }

// Records every event; close is allowed unless told otherwise.
class recording_core : public ui_core::window_core {
public:
    using window_core::window_core;
    std::vector<std::string> events;
    std::vector<std::string> reports;
    // The answer given to the next close query; tests change it while a window is open.
    bool allow_close = true;

    // Copied by length and not as a zero-terminated text, so a record with zero bytes inside
    // arrives complete. The copy is needed because the sender's memory is valid only while the
    // message is being handled.
    void ProcessCopyData(const void* record, std::uint32_t size_bytes) override {
        reports.emplace_back(static_cast<const char*>(record), size_bytes);
    }

protected:
    void on_click(control c) override { events.push_back("click " + name(c)); }
    void on_row_change(control c) override { events.push_back("row " + name(c)); }
    void on_timer(control c) override { events.push_back("tick " + name(c)); }
    void on_activate() override { events.push_back("activate"); }
    // The question is recorded before the answer is given, so refused closes count as well.
    bool on_close_query() override {
        events.push_back("close query");
        return allow_close;
    }
};

// A core whose click asks its view for whatever the test names.
class asking_core : public ui_core::window_core {
public:
    using window_core::window_core;
    std::function<void(ui_core::window_view&)> ask;
    void ProcessCopyData(const void*, std::uint32_t) override {}

protected:
    void on_click(control) override { ask(*view_); }
};

bool has_event(const recording_core& core, const std::string& event) {
    for (const std::string& e : core.events)
        if (e == event) return true;
    return false;
}

class form_test : public ::testing::Test {
protected:
    void SetUp() override {
        set_message_handler([this](message_kind, const std::string&, const std::string& text, HWND, UINT) {
            messages.push_back(text);
        });
        main_view = std::make_unique<form_view>(window_kind::main, main_core, nullptr);
        main_core.attach(*main_view);
    }
    void TearDown() override {
        set_modal_hook({});
        set_message_handler({});
    }
    HWND main_control(control c) const { return main_view->control_window(c); }

    win32_dispatcher dispatcher;
    win32_front_end fe;
    recording_core main_core{fe};
    std::unique_ptr<form_view> main_view;
    std::vector<std::string> messages;
};

TEST_F(form_test, windows_have_their_outer_sizes_and_places) {
    struct row {
        const char* name;
        window_kind kind;
        int width, height;
        bool client;  // the size is the client area's
        DWORD no_style;
    };
    const row rows[] = {
        {"main", window_kind::main, 656, 525, false, 0},
        {"search", window_kind::search_device, 505, 90, true, WS_THICKFRAME | WS_MAXIMIZEBOX},
        {"module", window_kind::module_update, 875, 366, false, 0},
        {"splash", window_kind::splash, 797, 561, true, WS_CAPTION | WS_THICKFRAME | WS_BORDER},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        recording_core core(fe);
        // The main form is created without an owner, the others with the main window as theirs.
        form_view view(r.kind, core, r.kind == window_kind::main ? nullptr : main_view->window());
        RECT rect;
        if (r.client)
            GetClientRect(view.window(), &rect);
        else
            GetWindowRect(view.window(), &rect);
        // A client rectangle starts at 0,0, so the same subtraction gives the width and height in
        // both cases.
        EXPECT_EQ(rect.right - rect.left, r.width);
        EXPECT_EQ(rect.bottom - rect.top, r.height);
        // The row's bits must all be absent; a row with 0 makes no demand on the style.
        EXPECT_EQ(GetWindowLongW(view.window(), GWL_STYLE) & r.no_style, 0u);
        // Creating a form does not show it; that is left to whoever runs it.
        EXPECT_FALSE(IsWindowVisible(view.window()));
    }
    // The forms' whole content fits their client area.
    RECT client;
    GetClientRect(main_view->window(), &client);
    // The log memo alone reaches down to 481 in the client area, so a smaller client height would
    // cut off its last line.
    EXPECT_GE(client.right, 641);
    EXPECT_GE(client.bottom, 481);
}

TEST_F(form_test, controls_sit_where_the_forms_place_them) {
    struct row {
        window_kind kind;
        control c;
        RECT rect;  // left, top, right, bottom within the parent
    };
    const row rows[] = {
        {window_kind::main, control::edDeviceName, {68, 17, 189, 35}},
        {window_kind::main, control::btnSelectModule, {552, 17, 625, 52}},
        {window_kind::main, control::edImageName, {68, 18, 537, 36}},
        {window_kind::main, control::cgProcess, {68, 104, 537, 129}},
        {window_kind::main, control::btnStop, {544, 105, 625, 131}},
        {window_kind::main, control::meLog, {6, 224, 639, 481}},
        {window_kind::search_device, control::cgProcess, {8, 28, 497, 53}},
        {window_kind::search_device, control::btnStop, {422, 59, 497, 84}},
        {window_kind::module_update, control::lbModuleList, {8, 18, 233, 297}},
        {window_kind::module_update, control::edCurrentState, {68, 20, 593, 38}},
        {window_kind::module_update, control::btnClose, {688, 262, 857, 306}},
        {window_kind::splash, control::Image1, {8, 8, 785, 553}},
    };
    // Building a new form for each row keeps the rows independent of one another.
    for (const row& r : rows) {
        SCOPED_TRACE(ui_core::control_name(r.c));
        recording_core core(fe);
        form_view view(r.kind, core, main_view->window());
        HWND c = view.control_window(r.c);
        ASSERT_NE(c, nullptr);
        // The coordinates count from the direct parent. For the device name that is its group box
        // and not the form: 68 to 189 across makes it 121 pixels wide, 17 to 35 down makes it 18
        // high.
        const RECT got = rect_in_parent(c);
        EXPECT_EQ(got.left, r.rect.left);
        EXPECT_EQ(got.top, r.rect.top);
        EXPECT_EQ(got.right, r.rect.right);
        EXPECT_EQ(got.bottom, r.rect.bottom);
    }
    // The device fields lie in the device group box, the image field in the other.
    EXPECT_EQ(name_of(kMainForm, GetParent(main_control(control::edDeviceName))), "GroupBox2");
    EXPECT_EQ(name_of(kMainForm, GetParent(main_control(control::edImageName))), "GroupBox1");
}

TEST_F(form_test, captions_are_the_forms_own) {
    struct row {
        control c;
        const char* caption;
    };
    const row rows[] = {
        {control::form, "ZAZUZAD V1.0"},          {control::btnSearchDevice, "장치 찾기"},
        {control::btnSelectModule, "모듈 선택"},  {control::cbTRXDebug, "통신 디버그"},
        {control::btnSelectImageName, "파일찾기"}, {control::btnWriteFlash, "쓰기"},
        {control::btnVerifyFlash, "검사"},        {control::btnStop, "중지"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.caption);
        // control::form stands for the window's own title.
        EXPECT_EQ(main_view->text(r.c), r.caption);
    }
    recording_core core(fe);
    form_view splash(window_kind::splash, core, main_view->window());
    EXPECT_EQ(splash.text(control::Label1), "WDX : Varnoc & MIV Project");
    EXPECT_EQ(splash.text(control::Label2), "클릭하면 프로그램이 시작됩니다.");
}

// Tab from the first stop on, until the walk comes round.
std::vector<std::string> tab_walk(HWND form, const form_layout& layout) {
    std::vector<std::string> names;
    HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
    for (HWND at = first; at != nullptr && names.size() < 30;) {
        names.push_back(name_of(layout, at));
        at = GetNextDlgTabItem(form, at, FALSE);
        if (at == first) break;
    }
    return names;
}

TEST_F(form_test, tab_order_follows_the_forms) {
    ShowWindow(main_view->window(), SW_SHOWNA);
    // The order is that of the tab stops and not of the screen: the image fields come first
    // although the device fields have their own box. edCurrentState is missing because it is no
    // tab stop.
    EXPECT_EQ(tab_walk(main_view->window(), kMainForm),
              (std::vector<std::string>{"edImageName", "btnSelectImageName", "btnWriteFlash",
                                        "btnVerifyFlash", "btnStop", "edFlashModel", "edFlashInfo",
                                        "edDeviceName", "btnSearchDevice", "edDevFunc",
                                        "btnSelectModule", "cbTRXDebug", "edPortName", "meLog"}));
    recording_core core(fe);
    form_view module(window_kind::module_update, core, main_view->window());
    ShowWindow(module.window(), SW_SHOWNA);
    EXPECT_EQ(tab_walk(module.window(), kModuleForm),
              (std::vector<std::string>{"lbModuleList", "meModuleInfo", "btnClose", "btnWriteFlash",
                                        "btnStop"}));
}

// Whether the control's font has a glyph for every character of text.
bool renders_all(HWND control_window, const std::wstring& text) {
    HDC dc = GetDC(control_window);
    // The old font is put back before the device context is released, since a font must not stay
    // selected in a context that is handed back.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control_window, WM_GETFONT, 0, 0)));
    std::vector<WORD> glyphs(text.size());
    // The flag makes a missing character come back as 0xFFFF. Without it such a character would
    // get the font's default glyph and pass as present.
    const DWORD got = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                       GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(control_window, dc);
    if (got == GDI_ERROR) return false;
    for (WORD g : glyphs)
        if (g == 0xFFFF) return false;
    return true;
}

TEST_F(form_test, fonts_are_gulim_and_hold_the_korean_glyphs) {
    HWND button = main_control(control::btnSearchDevice);
    HWND log = main_control(control::meLog);
    // Compares handles and not font properties, so form_font and log_font have to return the same
    // handle for repeated calls with one size.
    EXPECT_EQ(SendMessageW(button, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(form_font(12)));
    EXPECT_EQ(SendMessageW(log, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(log_font(12)));
    LOGFONTW face = {};
    GetObjectW(form_font(12), sizeof face, &face);
    // A negative height asks for a character height of 12 pixels; a positive one would mean the
    // cell height, which includes the internal leading.
    EXPECT_EQ(face.lfHeight, -12);
    EXPECT_TRUE(renders_all(button, L"장치 찾기 모듈 선택 플래쉬 이미지 파일"));
    EXPECT_TRUE(renders_all(log, L"먼저 장치 찾기를 수행해 주십시오"));
    recording_core core(fe);
    form_view search(window_kind::search_device, core, main_view->window());
    LOGFONTW bold = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(search.control_window(control::lbMsg), WM_GETFONT, 0, 0)),
               sizeof bold, &bold);
    // At least 700 on the weight scale, whatever the exact weight of the font found.
    EXPECT_GE(bold.lfWeight, FW_BOLD);
    EXPECT_TRUE(renders_all(search.control_window(control::lbMsg), L"탐색 포트 : COM12"));
}

TEST_F(form_test, log_wraps_without_scroll_bars_and_never_stops_growing) {
    HWND log = main_control(control::meLog);
    // An edit with several lines breaks a long line at its width only as long as it has no
    // horizontal scrolling style.
    const LONG style = GetWindowLongW(log, GWL_STYLE);
    EXPECT_NE(style & ES_MULTILINE, 0);
    EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL), 0);
    EXPECT_FALSE(style & ES_READONLY);
    // Far beyond an edit's default limit of 30000 characters.
    const std::string line(63, 'x');
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) main_view->append_line(control::meLog, line + std::to_string(i % 10));
    // The count includes lines made by wrapping, so it may be above the number of lines appended
    // but must not be below.
    EXPECT_EQ(SendMessageW(log, EM_GETLINECOUNT, 0, 0) >= kLines, true);
    const std::string all = main_view->text(control::meLog);
    // Each line has 63 letters and a digit, and text() gives back one character for the line
    // break: 2000 * 65 = 130,000, less one because the last line has no break, makes 129,999. The
    // last digit is 9 because 1999 % 10 is 9.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kLines) * 65 - 1);
    EXPECT_EQ(all.substr(all.size() - 64), line + "9");
    // A line longer than the memo is wide wraps into several.
    main_view->set_text(control::meLog, std::string(400, 'w'));
    // An edit reports one line even when it is empty, so wrapping shows as more than one.
    EXPECT_GT(SendMessageW(log, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(form_test, read_only_fields_show_the_start_of_a_long_text) {
    ShowWindow(main_view->window(), SW_SHOWNA);
    const std::string start = "serial open error stop";
    for (control c : {control::edCurrentState, control::edDevFunc, control::edImageName}) {
        SCOPED_TRACE(ui_core::control_name(c));
        // The marker is 22 characters long and the dots bring the text well past the field's
        // width. A field that had moved its view to the end of the text would show dots at its
        // left edge.
        main_view->set_text(c, start + std::string(300, '.') + "end");
        HWND field = main_control(c);
        // The first character visible at the field's left edge.
        const LRESULT at = SendMessageW(field, EM_CHARFROMPOS, 0, MAKELPARAM(2, 4));
        EXPECT_EQ(LOWORD(at), 0);
        EXPECT_EQ(main_view->text(c).substr(0, start.size()), start);
    }
    // The status field can neither be edited nor reached by Tab, while the image name stays open
    // for typing although it shares the check above.
    EXPECT_NE(GetWindowLongW(main_control(control::edCurrentState), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(GetWindowLongW(main_control(control::edCurrentState), GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetWindowLongW(main_control(control::edImageName), GWL_STYLE) & ES_READONLY, 0);
}

TEST_F(form_test, a_report_from_a_worker_thread_reaches_the_core_whole) {
    // The length is given explicitly because the record has zero bytes inside: 4 and 4 bytes, then
    // "found" and its closing zero make 14. Built from the literal alone, the string would end
    // after its first byte.
    const std::string record("\x02\0\0\0\x06\0\0\0found\0", 14);
    LRESULT handled = 0;
    std::thread worker([&] {
        COPYDATASTRUCT data = {0, static_cast<DWORD>(record.size()), const_cast<char*>(record.data())};
        // A message sent to another thread's window blocks the sender until that thread handles
        // it. The test therefore has to pump before it joins; joining first would leave both
        // threads waiting for each other.
        handled = SendMessageW(main_view->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    });
    EXPECT_TRUE(pump_messages_until([&] { return !main_core.reports.empty(); }, 5s));
    worker.join();
    // Written by the worker thread, so it is read only after the join.
    EXPECT_EQ(handled, TRUE);
    ASSERT_EQ(main_core.reports.size(), 1u);
    EXPECT_EQ(main_core.reports[0], record);
    EXPECT_EQ(main_view->handle(), reinterpret_cast<platform::window_handle>(main_view->window()));
}

TEST_F(form_test, buttons_list_and_timer_reach_the_core) {
    // BM_CLICK makes the button behave as if pressed, so the event takes the usual way through its
    // parent to the core.
    SendMessageW(main_control(control::btnWriteFlash), BM_CLICK, 0, 0);
    SendMessageW(main_control(control::btnStop), BM_CLICK, 0, 0);
    EXPECT_TRUE(has_event(main_core, "click btnWriteFlash"));
    EXPECT_TRUE(has_event(main_core, "click btnStop"));

    main_view->set_enabled(control::btnWriteFlash, false);
    EXPECT_FALSE(IsWindowEnabled(main_control(control::btnWriteFlash)));
    // The box starts unchecked, and one click switches it on.
    SendMessageW(main_control(control::cbTRXDebug), BM_CLICK, 0, 0);
    EXPECT_TRUE(main_view->checked(control::cbTRXDebug));

    recording_core core(fe);
    form_view module(window_kind::module_update, core, main_view->window());
    module.set_items(control::lbModuleList, {"alpha", "beta"});
    // Filling the list selects nothing, and -1 stands for no row.
    EXPECT_EQ(module.current_row(control::lbModuleList), -1);
    HWND list = module.control_window(control::lbModuleList);
    // Selecting a row by message does not send the notice that a user's click would, so the next
    // call sends it by hand to the list's parent. By then the selection is in place, and the core
    // can read the new row.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_TRUE(has_event(core, "row lbModuleList"));
    EXPECT_EQ(module.current_row(control::lbModuleList), 1);

    recording_core search_core(fe);
    form_view search(window_kind::search_device, search_core, main_view->window());
    search.set_timer(control::tmProcess, 10);
    // Timer messages are produced only while the thread fetches messages, so waiting without the
    // pump would not bring a tick.
    EXPECT_TRUE(pump_messages_until([&] { return has_event(search_core, "tick tmProcess"); }, 3s));
    // An interval of 0 switches the timer off.
    search.set_timer(control::tmProcess, 0);
}

TEST_F(form_test, a_label_grows_with_its_text) {
    recording_core core(fe);
    form_view search(window_kind::search_device, core, main_view->window());
    search.set_text(control::lbMsg, "탐색 포트 : COM12");
    RECT rect;
    GetClientRect(search.control_window(control::lbMsg), &rect);
    HDC dc = GetDC(search.control_window(control::lbMsg));
    // The text is measured in the bold font that the label is drawn with; a lighter font would
    // give a smaller width and let a label that is too narrow pass.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(control_font(font_kind::form_bold)));
    SIZE needed;
    // The measuring call counts UTF-16 units, so the text is converted first and its length taken
    // afterwards.
    const std::wstring text = to_utf16("탐색 포트 : COM12");
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &needed);
    SelectObject(dc, old);
    ReleaseDC(search.control_window(control::lbMsg), dc);
    EXPECT_GE(rect.right, needed.cx);
}

// The window a click at the control's point (x, y) lands on.
HWND hit(HWND form, int x, int y) {
    POINT at = {x, y};
    ClientToScreen(form, &at);
    return WindowFromPoint(at);
}

TEST_F(form_test, splash_is_blue_borderless_and_each_part_takes_its_own_clicks) {
    // Where the program shows it: centred on the screen, so the splash over
    // it lies wholly on the screen too.
    SetWindowPos(main_view->window(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(main_view->window(), SW_SHOWNA);
    recording_core core(fe);
    form_view splash(window_kind::splash, core, main_view->window());
    splash.set_text(control::Label5, "www.example.com");
    set_modal_hook([&](HWND dialog) {
        // Centred over the main window.
        RECT own, over;
        GetWindowRect(dialog, &own);
        GetWindowRect(main_view->window(), &over);
        EXPECT_LE(std::abs((own.left + own.right) - (over.left + over.right)), 1);
        EXPECT_LE(std::abs((own.top + own.bottom) - (over.top + over.bottom)), 1);
        EXPECT_FALSE(IsWindowEnabled(main_view->window()));
        UpdateWindow(dialog);
        HDC dc = GetDC(dialog);
        EXPECT_EQ(GetPixel(dc, 300, 300), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 255));
        ReleaseDC(dialog, dc);

        struct row {
            const char* name;
            int x, y;
            const char* event;
        };
        const row rows[] = {
            {"label", 60, 68, "click Label1"},
            {"link", 636, 468, "click Label5"},
            {"picture", 300, 300, "click Image1"},
        };
        for (const row& r : rows) {
            SCOPED_TRACE(r.name);
            core.events.clear();
            left_click(hit(dialog, r.x, r.y), 1, 1);
            EXPECT_EQ(core.events, std::vector<std::string>{r.event});
        }
        core.events.clear();
        left_click(hit(dialog, 3, 3), 1, 1);
        EXPECT_EQ(core.events, std::vector<std::string>{"click form"});
        splash.end_modal(ui_core::mrCancel);
    });
    EXPECT_EQ(splash.show_modal(), ui_core::mrCancel);
    EXPECT_TRUE(IsWindowEnabled(main_view->window()));
    EXPECT_FALSE(IsWindowVisible(splash.window()));
}

TEST_F(form_test, a_modal_dialog_closes_only_when_its_core_allows) {
    recording_core core(fe);
    form_view module(window_kind::module_update, core, main_view->window());
    set_modal_hook([&](HWND dialog) {
        RECT rect;
        GetWindowRect(dialog, &rect);
        EXPECT_EQ(rect.left, 293);
        EXPECT_EQ(rect.top, 176);
        core.allow_close = false;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        core.allow_close = true;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(module.show_modal(), ui_core::mrCancel);
    EXPECT_EQ(std::count(core.events.begin(), core.events.end(), "close query"), 2);

    // A result set before the close is kept: the close is handled before
    // the loop looks at the result again.
    set_modal_hook([&](HWND dialog) {
        module.end_modal(ui_core::mrOk);
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(module.show_modal(), ui_core::mrOk);
}

TEST_F(form_test, a_close_sent_from_another_thread_ends_an_idle_modal_run) {
    recording_core core(fe);
    form_view module(window_kind::module_update, core, main_view->window());
    // A manual-reset event that starts unset: it stays signalled once show_modal has returned,
    // even if the sender starts to wait later.
    HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool rescued = false;
    std::thread sender;
    set_modal_hook([&](HWND dialog) {
        // The dialog handle is captured by value because the hook's parameter is gone before the
        // thread uses it. The locals captured by reference live until the join.
        sender = std::thread([&, dialog] {
            // Once the loop has painted and waits, as an operator's click
            // from another program's thread would find it.
            Sleep(200);
            // A sent message is handled inside the wait for messages, and that wait does not
            // return because of it. The run therefore needs a wake-up of its own to notice that it
            // has ended.
            SendMessageW(dialog, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(returned, 2000) == WAIT_TIMEOUT) {
                rescued = true;
                // An empty message that wakes a stuck loop, so the test fails after two seconds
                // instead of hanging.
                PostMessageW(dialog, WM_NULL, 0, 0);
            }
        });
    });
    EXPECT_EQ(module.show_modal(), ui_core::mrCancel);
    // The order matters: the event lets the sender finish, the join makes its flag readable, and
    // the handle may be closed only when the sender no longer waits on it.
    SetEvent(returned);
    sender.join();
    CloseHandle(returned);
    EXPECT_FALSE(rescued) << "the modal run waited for a message after its close";
}

TEST_F(form_test, closing_the_main_window_ends_the_loop_only_when_allowed) {
    // Shown without being activated.
    ShowWindow(main_view->window(), SW_SHOWNA);
    main_core.allow_close = false;
    // Handled before the call returns. A refused close must leave the window visible and must not
    // post the quit message, which the next check looks for without removing anything.
    SendMessageW(main_view->window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(main_view->window()));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    main_core.allow_close = true;
    main_view->close();
    EXPECT_FALSE(IsWindowVisible(main_view->window()));
    // Takes the quit message out of the queue, where it would otherwise end the pump below or the
    // loop of a later test on this thread.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The first show counts as an activation where none came.
    EXPECT_TRUE(pump_messages_until([&] { return has_event(main_core, "activate"); }, 3s));
}

TEST_F(form_test, a_control_the_form_lacks_is_a_programming_error_named_in_the_error_box) {
    struct row {
        const char* name;
        window_kind kind;
        std::function<void(form_view&)> ask;
        const char* message;
    };
    const row rows[] = {
        {"main window's text", window_kind::main, [](form_view& v) { v.text(control::lbMsg); },
         "no such control: lbMsg"},
        {"search dialog's list", window_kind::search_device,
         [](form_view& v) { v.set_items(control::lbModuleList, {}); }, "no such control: lbModuleList"},
        {"module dialog's timer", window_kind::module_update,
         [](form_view& v) { v.set_timer(control::tmProcess, 100); }, "no such control: tmProcess"},
        {"module dialog's check box", window_kind::module_update,
         [](form_view& v) { v.checked(control::cbTRXDebug); }, "no such control: cbTRXDebug"},
        {"splash's gauge", window_kind::splash,
         [](form_view& v) { v.set_gauge_progress(control::cgProcess, 1); }, "no such control: cgProcess"},
        {"splash's window", window_kind::splash,
         [](form_view& v) { v.control_window(control::btnStop); }, "no such control: btnStop"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        recording_core core(fe);
        form_view view(r.kind, core, main_view->window());
        std::string raised;
        try {
            r.ask(view);
        } catch (const ui_core::missing_control& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, r.message);
    }
    // Asked by a rule, it is shown in the error box like every rule's error.
    asking_core core(fe);
    form_view module(window_kind::module_update, core, main_view->window());
    core.attach(module);
    core.ask = [](ui_core::window_view& v) { v.set_text(control::edDeviceName, "x"); };
    HWND close = module.control_window(control::btnClose);
    SendMessageW(module.window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED),
                 reinterpret_cast<LPARAM>(close));
    EXPECT_EQ(messages, std::vector<std::string>{"no such control: edDeviceName"});
}

}  // namespace
