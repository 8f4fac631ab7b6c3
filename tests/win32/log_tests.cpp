// The main window's log memo on a real Win32 edit: lines handed over in one
// go are one change of the edit and give the text of one append per line,
// also for empty lines and breaks inside a line; they go to the end whatever
// the operator has selected, and the end is scrolled into view.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/win32/win32_test_support.h"
#include "ui/core/view.h"
#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using namespace win32ui;
using ui_core::control;
using ui_core::window_kind;
using test_support::quiet_core;
using test_support::window_wtext;

// The log's text as one append per line leaves it: CR LF before a line
// unless the log is still empty.
void add_per_line(std::wstring& log, const std::string& line) {
    if (!log.empty()) log += L"\r\n";
    log += to_utf16(line);
}

// Counts the edit's changes: its text replaced or set.
struct change_counter {
    explicit change_counter(HWND edit) : edit_(edit) {
        SetPropW(edit_, kProp, this);
        old_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&change_counter::proc)));
    }
    ~change_counter() {
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
        RemovePropW(edit_, kProp);
    }
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = static_cast<change_counter*>(GetPropW(window, kProp));
        if (message == EM_REPLACESEL || message == WM_SETTEXT) ++self->changes;
        return CallWindowProcW(self->old_, window, message, wparam, lparam);
    }
    static constexpr const wchar_t* kProp = L"zazuzad-change-counter";
    HWND edit_;
    WNDPROC old_ = nullptr;
    int changes = 0;
};

class log_test : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<form_view>(window_kind::main, core, nullptr);
        core.attach(*view);
        ShowWindow(view->window(), SW_SHOWNA);
        log = view->control_window(control::meLog);
    }

    win32_dispatcher dispatcher;
    win32_front_end fe;
    quiet_core core{fe};
    std::unique_ptr<form_view> view;
    HWND log = nullptr;
};

TEST_F(log_test, lines_in_one_change_give_the_text_of_one_append_per_line) {
    const std::vector<std::string> odd = {"", "", "first after two empty", "", "line\rwith a carriage return",
                                          "ends with one\r", "", "line\nwith a line feed", "crlf\r\ninside",
                                          "\r\n", "탐색 포트 : COM12", ""};
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) {
        char line[96];
        wsprintfA(line, "F:0000-%04X : 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF |0123456789abcdef",
                  (i * 16) & 0xFFFF);
        many.push_back(line);
    }
    struct row {
        const char* name;
        std::vector<std::string> earlier;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"plain_lines_into_an_empty_log", {}, {"one", "two", "three"}},
        {"empty_lines_into_an_empty_log", {}, {"", "", ""}},
        {"odd_lines_into_an_empty_log", {}, odd},
        {"odd_lines_after_earlier_lines", {"qz-jtag ready"}, odd},
        {"odd_lines_after_an_earlier_empty_line", {""}, odd},
        {"a_verifys_worth_of_mismatch_lines", {"flash verify"}, many},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetWindowTextW(log, L"");
        std::wstring expected;
        for (const std::string& line : r.earlier) {
            view->append_line(control::meLog, line);
            add_per_line(expected, line);
        }
        const bool adds_text = !expected.empty() ||
                               std::any_of(r.lines.begin(), r.lines.end(), [](const std::string& l) { return !l.empty(); });
        for (const std::string& line : r.lines) add_per_line(expected, line);
        change_counter counter(log);
        view->append_lines(control::meLog, r.lines);
        EXPECT_EQ(counter.changes, adds_text ? 1 : 0);
        EXPECT_TRUE(window_wtext(log) == expected) << to_utf8(window_wtext(log).substr(0, 200));
    }
}

TEST_F(log_test, lines_go_to_the_end_whatever_the_operator_selected) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("line " + std::to_string(i));
    view->append_lines(control::meLog, lines);
    const std::wstring before = window_wtext(log);
    // The operator selects part of a line in the middle.
    const LRESULT line_start = SendMessageW(log, EM_LINEINDEX, 100, 0);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(line_start + 2), static_cast<LPARAM>(line_start + 6));
    view->append_lines(control::meLog, {"after the selection", "", "last"});
    EXPECT_TRUE(window_wtext(log) == before + L"\r\nafter the selection\r\n\r\nlast") << to_utf8(window_wtext(log).substr(0, 200));
    DWORD start = 0, end = 0;
    SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(log));
    EXPECT_EQ(start, length);
    EXPECT_EQ(end, length);
    // The last line is in view: the log has scrolled down to it.
    EXPECT_GT(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    const LRESULT at = SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(length - 1), 0);
    RECT client;
    GetClientRect(log, &client);
    const int y = static_cast<short>(HIWORD(at));
    EXPECT_GE(y, 0);
    EXPECT_LT(y, client.bottom);
}

}  // namespace
