// What a Windows user expects of the forms and of the program file, on real
// windows: labels as tall as their font, the focus on the first control when
// a form opens, boxes owned by the form on top even while another program is
// active, Escape, the memos' inner margins, and the program file's icon,
// version and manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/win32_test_support.h"
#include "ui/core/error.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_layout.h"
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
using test_support::program_file;
using test_support::window_wtext;

// Counts close queries and runs what a test gives it on a click.
class test_core : public ui_core::window_core {
public:
    using window_core::window_core;
    std::function<void(control)> on_clicked;
    int close_queries = 0;

    void ProcessCopyData(const void*, std::uint32_t) override {}

protected:
    void on_click(control c) override {
        if (on_clicked) on_clicked(c);
    }
    bool on_close_query() override {
        ++close_queries;
        return true;
    }
};

class conventions_test : public ::testing::Test {
protected:
    void SetUp() override { main_core.attach(main_view); }
    void TearDown() override {
        set_modal_hook({});
        set_message_handler({});
    }
    HWND main_control(control c) const { return main_view.control_window(c); }

    win32_dispatcher dispatcher;
    win32_front_end fe;
    test_core main_core{fe};
    form_view main_view{window_kind::main, main_core, nullptr};
};

TEST_F(conventions_test, labels_are_as_tall_and_wide_as_their_text_at_their_place) {
    int measured = 0;
    for (const window_kind kind :
         {window_kind::main, window_kind::search_device, window_kind::module_update, window_kind::splash}) {
        test_core core(fe);
        form_view view(kind, core, kind == window_kind::main ? nullptr : main_view.window());
        const form_layout& layout = form_of(kind);
        for (std::size_t i = 0; i < layout.count; ++i) {
            const control_layout& c = layout.controls[i];
            if (c.kind != control_kind::label && c.kind != control_kind::click_label) continue;
            if (c.caption == nullptr) continue;
            SCOPED_TRACE(std::string(layout.name) + " " + c.name);
            HWND label = find_control(view.window(), layout, c.name);
            ASSERT_NE(label, nullptr);
            const std::wstring text = window_wtext(label);
            HDC dc = GetDC(label);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
            SIZE extent = {};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            TEXTMETRICW metrics = {};
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(label, dc);
            RECT rect;
            GetWindowRect(label, &rect);
            MapWindowPoints(HWND_DESKTOP, GetParent(label), reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_EQ(rect.left, c.left);
            EXPECT_EQ(rect.top, c.top);
            EXPECT_GE(rect.right - rect.left, extent.cx);
            EXPECT_GE(rect.bottom - rect.top, extent.cy);
            EXPECT_GE(rect.bottom - rect.top, metrics.tmHeight);
            ++measured;
        }
    }
    // The main window's eight, the search's one, the module's two, the splash's three.
    EXPECT_EQ(measured, 14);
}

// The columns of a label's area that hold any ink: as it is on the screen,
// or as its text drawn afresh in its font and colours.
std::vector<bool> ink_columns(HWND label, bool on_screen) {
    RECT area;
    GetClientRect(label, &area);
    HDC screen = GetDC(label);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (on_screen) {
        BitBlt(dc, 0, 0, area.right, area.bottom, screen, 0, 0, SRCCOPY);
    } else {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkMode(dc, TRANSPARENT);
        std::wstring text = window_wtext(label);
        DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
        SelectObject(dc, old_font);
    }
    std::vector<bool> ink(static_cast<std::size_t>(area.right), false);
    for (int x = 0; x < area.right; ++x)
        for (int y = 0; y < area.bottom && !ink[x]; ++y) ink[x] = GetPixel(dc, x, y) != face;
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(label, screen);
    return ink;
}

TEST_F(conventions_test, a_label_shows_the_whole_of_each_new_text) {
    test_core core(fe);
    form_view search(window_kind::search_device, core, main_view.window());
    ShowWindow(search.window(), SW_SHOWNA);
    HWND label = search.control_window(control::lbMsg);
    // Each longer than the last, as the search goes from port to port.
    for (const char* text : {"탐색 포트 : COM1", "탐색 포트 : COM12", "탐색 포트 : COM123"}) {
        SCOPED_TRACE(text);
        search.set_text(control::lbMsg, text);
        pump_messages_until([] { return false; }, 100ms);
        EXPECT_EQ(ink_columns(label, true), ink_columns(label, false));
    }
}

TEST_F(conventions_test, a_form_opens_with_the_focus_on_the_first_control_of_its_tab_order) {
    main_view.show();
    EXPECT_EQ(GetFocus(), main_control(control::edImageName));
    // The operator moves on; each dialog then opens with its own first control.
    SetFocus(main_control(control::btnWriteFlash));
    struct row {
        const char* name;
        window_kind kind;
        control first;
    };
    const row rows[] = {
        {"search", window_kind::search_device, control::btnStop},
        {"module", window_kind::module_update, control::lbModuleList},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_core core(fe);
        form_view dialog(r.kind, core, main_view.window());
        core.attach(dialog);
        HWND focused = nullptr;
        set_modal_hook([&](HWND) {
            focused = GetFocus();
            dialog.end_modal(ui_core::mrOk);
        });
        dialog.show_modal();
        EXPECT_EQ(focused, dialog.control_window(r.first));
        // Back on the main window, the focus is where the operator left it.
        EXPECT_EQ(GetFocus(), main_control(control::btnWriteFlash));
    }
}

TEST_F(conventions_test, escape_closes_a_dialog_but_not_the_splash) {
    main_view.show();
    struct row {
        const char* name;
        window_kind kind;
        bool closes;
    };
    const row rows[] = {
        {"splash", window_kind::splash, false},
        {"search", window_kind::search_device, true},
        {"module", window_kind::module_update, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_core core(fe);
        form_view form(r.kind, core, main_view.window());
        core.attach(form);
        bool open_after_escape = false;
        set_modal_hook([&](HWND dialog) {
            // The key as the keyboard gives it, to whatever has the focus.
            HWND target = GetFocus() != nullptr ? GetFocus() : dialog;
            PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            PostMessageW(target, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
            pump_messages_until([] { return false; }, 200ms);
            open_after_escape = core.close_queries == 0 && IsWindowVisible(dialog);
            if (open_after_escape) form.end_modal(ui_core::mrOk);
        });
        const int result = form.show_modal();
        EXPECT_EQ(open_after_escape, !r.closes);
        EXPECT_EQ(core.close_queries, r.closes ? 1 : 0);
        EXPECT_EQ(result, r.closes ? ui_core::mrCancel : ui_core::mrOk);
    }
}

TEST_F(conventions_test, the_memos_keep_their_text_off_their_border) {
    test_core core(fe);
    form_view module(window_kind::module_update, core, main_view.window());
    for (HWND memo : {main_control(control::meLog), module.control_window(control::meModuleInfo)}) {
        SCOPED_TRACE(GetDlgCtrlID(memo));
        const LRESULT margins = SendMessageW(memo, EM_GETMARGINS, 0, 0);
        EXPECT_GE(LOWORD(margins), 2);
        EXPECT_GE(HIWORD(margins), 2);
        SetWindowTextW(memo, L"x");
        const LRESULT first = SendMessageW(memo, EM_POSFROMCHAR, 0, 0);
        EXPECT_GE(static_cast<short>(LOWORD(first)), static_cast<short>(LOWORD(margins)));
    }
}

// Another program that the operator works in: a window of a thread of its
// own, which takes the foreground when asked.
class other_program {
public:
    other_program() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, ready] {
            thread_id_ = GetCurrentThreadId();
            window_ = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                      10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            SetEvent(ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.hwnd == nullptr && msg.message == WM_APP)
                    SetForegroundWindow(window_);
                else
                    DispatchMessageW(&msg);
            }
            DestroyWindow(window_);
        });
        WaitForSingleObject(ready, 5000);
        CloseHandle(ready);
    }
    ~other_program() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    other_program(const other_program&) = delete;
    other_program& operator=(const other_program&) = delete;

    // Takes the foreground; true once none of the calling thread's windows
    // is active any more.
    bool take_foreground() {
        PostThreadMessageW(thread_id_, WM_APP, 0, 0);
        return pump_messages_until(
            [&] { return GetForegroundWindow() == window_ && GetActiveWindow() == nullptr; }, 5s);
    }

private:
    std::thread thread_;
    DWORD thread_id_ = 0;
    HWND window_ = nullptr;
};

// A box of the GUI thread as it shows, seen from a thread of its own, which
// then presses its OK.
struct shown_box {
    bool seen = false;
    HWND owner = nullptr;
    bool owner_enabled = true;
    bool main_enabled = true;
};

BOOL CALLBACK find_box(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

class box_watcher {
public:
    explicit box_watcher(HWND main) {
        const DWORD gui_thread = GetCurrentThreadId();
        thread_ = std::thread([this, main, gui_thread] {
            for (int tries = 0; tries < 500; ++tries) {
                HWND box = nullptr;
                EnumThreadWindows(gui_thread, &find_box, reinterpret_cast<LPARAM>(&box));
                if (box != nullptr) {
                    box_.seen = true;
                    box_.owner = GetWindow(box, GW_OWNER);
                    box_.owner_enabled = box_.owner != nullptr && IsWindowEnabled(box_.owner);
                    box_.main_enabled = IsWindowEnabled(main) != FALSE;
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(10);
            }
        });
    }
    ~box_watcher() {
        if (thread_.joinable()) thread_.join();
    }
    box_watcher(const box_watcher&) = delete;
    box_watcher& operator=(const box_watcher&) = delete;
    shown_box result() {
        thread_.join();
        return box_;
    }

private:
    std::thread thread_;
    shown_box box_;
};

TEST_F(conventions_test, a_box_is_owned_by_the_form_on_top_even_while_another_program_is_active) {
    main_view.show();
    test_core module_core(fe);
    form_view module(window_kind::module_update, module_core, main_view.window());
    module_core.attach(module);
    main_core.on_clicked = [&](control) { fe.show_message("먼저 장치 찾기를 수행해 주십시오"); };
    module_core.on_clicked = [](control) { throw ui_core::ui_error("Cannot open file module.bin"); };
    // A click activates its form; a call posted to the GUI thread (a job's
    // end) raises its box wherever the operator is.
    auto click = [](HWND button) { return [button] { SendMessageW(button, BM_CLICK, 0, 0); }; };
    auto posted = [&](std::function<void()> box) {
        return [&, box] {
            bool ran = false;
            fe.post(
                [&] {
                    box();
                    ran = true;
                },
                0);
            pump_messages_until([&] { return ran; }, 10s);
        };
    };
    struct row {
        const char* name;
        bool in_module;  // raised during the module dialog's modal run
        std::function<void()> raise;
    };
    const row rows[] = {
        {"main window's command", false, click(main_control(control::btnWriteFlash))},
        {"main window's posted call", false, posted([&] { fe.show_error_box("Unable to write to config.ini"); })},
        {"the program entry's exception box", false, [&] { fe.show_error_box(""); }},
        {"module dialog's exception box", true, click(module.control_window(control::btnWriteFlash))},
        {"module dialog's posted call", true, posted([&] { fe.show_message("모듈 이미지가 없습니다."); })},
    };
    other_program other;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        shown_box box;
        auto raise = [&] {
            ASSERT_TRUE(other.take_foreground());
            box_watcher watcher(main_view.window());
            r.raise();
            box = watcher.result();
        };
        if (r.in_module) {
            set_modal_hook([&](HWND) {
                raise();
                module.end_modal(ui_core::mrOk);
            });
            module.show_modal();
        } else {
            raise();
        }
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.owner, r.in_module ? module.window() : main_view.window());
        // Modal: the owner takes no input while the box shows, nor does the
        // main window beneath a dialog.
        EXPECT_FALSE(box.owner_enabled);
        EXPECT_FALSE(box.main_enabled);
        EXPECT_TRUE(IsWindowEnabled(main_view.window()));
    }
}

TEST_F(conventions_test, the_box_handler_gets_the_owner_and_the_flags) {
    main_view.show();
    struct seen_box {
        message_kind kind;
        HWND owner;
        UINT flags;
    };
    std::vector<seen_box> seen;
    set_message_handler([&](message_kind kind, const std::string&, const std::string&, HWND owner, UINT flags) {
        seen.push_back({kind, owner, flags});
    });
    fe.show_message("a message");
    fe.show_error_box("an error");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, message_kind::information);
    EXPECT_EQ(seen[0].owner, main_view.window());
    EXPECT_EQ(seen[0].flags, static_cast<UINT>(MB_OK));
    EXPECT_EQ(seen[1].kind, message_kind::error);
    EXPECT_EQ(seen[1].owner, main_view.window());
    EXPECT_EQ(seen[1].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(conventions_test, the_forms_show_the_program_icon) {
    // The test program carries the program file's resources.
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ZAZUZAD");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(main_view.window(), GCLP_HICON)), icon);
}

std::string resource_text(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

#pragma pack(push, 2)
struct icon_group_entry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(program_file, holds_its_icon_in_three_sizes) {
    HMODULE file = LoadLibraryExW(program_file().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    const std::string group = resource_text(file, L"ZAZUZAD", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(group.size(), 6u + count * sizeof(icon_group_entry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const icon_group_entry*>(group.data() + 6 + i * sizeof(icon_group_entry));
        sizes.push_back(entry->width);
        EXPECT_EQ(entry->width, entry->height);
        // Each image is one the system can make an icon of.
        std::string image = resource_text(file, MAKEINTRESOURCEW(entry->id), RT_ICON);
        ASSERT_EQ(image.size(), entry->bytes);
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()),
                                              TRUE, 0x00030000, entry->width, entry->height, 0);
        EXPECT_NE(icon, nullptr) << entry->width;
        if (icon != nullptr) DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
    FreeLibrary(file);
}

// A function of a loaded DLL; the cast goes through void (*)(), which
// says no more about the function's type than the caller does.
template <typename F>
F function_of(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(program_file, tells_its_product_and_version_as_the_main_caption_does) {
    // version.dll, loaded here so that the tests import no DLL the program does not.
    HMODULE version = LoadLibraryW(L"version.dll");
    ASSERT_NE(version, nullptr);
    using size_fn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using info_fn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using query_fn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    const auto info_size = function_of<size_fn>(version, "GetFileVersionInfoSizeW");
    const auto info = function_of<info_fn>(version, "GetFileVersionInfoW");
    const auto query = function_of<query_fn>(version, "VerQueryValueW");
    ASSERT_TRUE(info_size && info && query);

    const std::wstring path = program_file();
    DWORD unused = 0;
    const DWORD size = info_size(path.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(info(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct translation {
        WORD language, code_page;
    };
    translation* translations = nullptr;
    ASSERT_TRUE(query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translations), &length));
    ASSERT_GE(length, sizeof(translation));
    auto value = [&](const wchar_t* name) {
        wchar_t key[64];
        wsprintfW(key, L"\\StringFileInfo\\%04x%04x\\%s", translations->language, translations->code_page, name);
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (!query(block.data(), key, reinterpret_cast<LPVOID*>(&text), &chars) || text == nullptr) return std::string();
        return to_utf8(text);
    };
    EXPECT_EQ(value(L"ProductName"), "ZAZUZAD");
    EXPECT_EQ(value(L"ProductVersion"), "1.0");
    EXPECT_EQ(value(L"OriginalFilename"), "zazuzad.exe");
    EXPECT_EQ(value(L"ProductName") + " V" + value(L"ProductVersion"), kMainForm.caption);
    FreeLibrary(version);
}

TEST(program_file, declares_the_windows_it_runs_on_and_keeps_the_classic_look) {
    const std::wstring path = program_file();
    HMODULE file = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    const std::string manifest = resource_text(file, MAKEINTRESOURCEW(1), RT_MANIFEST);
    FreeLibrary(file);
    ASSERT_FALSE(manifest.empty());
    struct row {
        const char* name;
        const char* id;
    };
    const row rows[] = {
        {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"}, {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},     {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + r.id + "\"/>"), std::string::npos);
    }
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // DPI-unaware, and no dependency on the themed controls.
    EXPECT_NE(manifest.find(">false</dpiAware>"), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos);
    EXPECT_EQ(manifest.find("<dependency"), std::string::npos);
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
    // Paths past 260 characters where Windows allows them.
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);

    // And the system takes it as the program's manifest.
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE made = CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
    if (made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);
}

}  // namespace
