// What the window tests share: a window's text and lines as the operator
// sees them, clicks, a control's place in its parent, cores and a front end
// for tests, the program file beside the test program, and a pump that
// notes a WM_QUIT instead of losing it.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/view.h"
#include "platform/gui_dispatch.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_layout.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"

namespace test_support {

// A window's text, asked for by message, which also reaches the controls
// of another process.
inline std::wstring window_wtext(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}
inline std::string window_text(HWND window) { return win32ui::to_utf8(window_wtext(window)); }

// The lines of an edit's text, split at CR LF; an empty text has none.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
}

// A left click at (x, y) of the window, handled before this returns.
inline void left_click(HWND window, int x = 2, int y = 2) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

inline RECT rect_in_parent(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The name the form gives the control window, "?" for none of its own.
inline std::string name_of(const win32ui::form_layout& layout, HWND control_window) {
    const int index = GetDlgCtrlID(control_window) - win32ui::kFirstControlId;
    if (index < 0 || index >= static_cast<int>(layout.count)) return "?";
    return layout.controls[index].name;
}

// A core that takes no reports.
class quiet_core : public ui_core::window_core {
public:
    using window_core::window_core;
    void ProcessCopyData(const void*, std::uint32_t) override {}
};

// A front end whose port list a test may replace.
class test_front_end : public win32ui::win32_front_end {
public:
    std::optional<std::vector<std::string>> ports;
    std::vector<std::string> port_names() const override {
        return ports ? *ports : win32ui::win32_front_end::port_names();
    }
};

// Puts back what a program-wide test set-up replaced: no GUI dispatcher,
// the real modal runs, boxes, web page opener and picker, and the program's
// own folder.
inline void reset_program_hooks() {
    platform::install_gui_dispatcher(nullptr);
    win32ui::set_modal_hook({});
    win32ui::set_message_handler({});
    win32ui::set_url_opener({});
    win32ui::set_file_picker({});
    win32ui::set_program_folder_for_tests("");
}

// The program file the build made beside the test program.
inline std::wstring program_file() {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path = own;
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"..\\..\\ui\\win32\\zazuzad.exe";
}

// Handles every message waiting now as the program's loop does; a WM_QUIT
// sets quit_seen and is not passed on.
inline void drain_messages(bool& quit_seen) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_seen = true;
            continue;
        }
        win32ui::dispatch_message(msg);
    }
}

// drain_messages until pred holds or the timeout passes; returns whether it held.
inline bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout, bool& quit_seen) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        drain_messages(quit_seen);
        if (pred()) break;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

}  // namespace test_support
