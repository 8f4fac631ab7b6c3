// The Win32 window of each kind and its mapping to the core's view calls.
#include "ui/win32/form_view.h"

#include <cstring>
#include <string>

#include "ui/core/error.h"
#include "ui/core/module_update.h"
#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/log_edit.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"

namespace win32ui {

namespace {

using ui_core::control;
using ui_core::window_kind;

constexpr wchar_t kFormClass[] = L"ZazuzadForm";
// Activation runs the first-activation sequence, which shows modal windows:
// it runs from its own message, after the activation has been handled.
constexpr UINT WM_APP_ACTIVATE = WM_APP + 1;
// The icon's name in the program file's resources.
constexpr wchar_t kProgramIcon[] = L"ZAZUZAD";

// The one timer a form has (the search dialog's tmProcess) goes by this id.
UINT_PTR timer_id(control c) { return 1 + static_cast<UINT_PTR>(c); }

void register_form_class() {
    static const bool registered = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program file's icon, whose 16-pixel image the system takes for
        // the title bar; a program without one gets the system's.
        wc.hIcon = LoadIconW(wc.hInstance, kProgramIcon);
        if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        wc.lpszClassName = kFormClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

bool is_memo(HWND control_window) {
    return (GetWindowLongW(control_window, GWL_STYLE) & ES_MULTILINE) != 0;
}

// A memo breaks its lines with CR LF; the cores' texts with LF.
std::wstring to_memo_text(const std::string& text) {
    std::wstring wide = to_utf16(text), out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // A CR goes in where none stands before the LF: a LF b becomes a CR LF b, while text that
        // already has CR LF passes unchanged.
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out += L'\r';
        out += wide[i];
    }
    return out;
}

std::wstring window_text(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // GetWindowTextLengthW may report more than the text holds, so the count actually copied sets
    // the final size.
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

RECT work_area() {
    // The full screen remains the answer if the work area, the screen less the taskbar, cannot be
    // read.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

}  // namespace

const form_layout& form_of(window_kind kind) {
    switch (kind) {
        case window_kind::main:
            return kMainForm;
        case window_kind::search_device:
            return kSearchForm;
        case window_kind::module_update:
            return kModuleForm;
        case window_kind::splash:
            break;
    }
    return kSplashForm;
}

form_view::form_view(window_kind kind, ui_core::window_core& core, HWND owner)
    : kind_(kind), layout_(form_of(kind)), core_(core), owner_(owner) {
    register_form_class();
    back_brush_ = kind == window_kind::splash ? CreateSolidBrush(RGB(0, 0, 255))
                                               : GetSysColorBrush(COLOR_BTNFACE);
    const SIZE size = form_outer_size(layout_);
    window_ = CreateWindowExW(layout_.ex_style, kFormClass, to_utf16(layout_.caption).c_str(),
                              layout_.style, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, owner,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
        if (kind == window_kind::splash) DeleteObject(back_brush_);
        throw ui_core::ui_error("Error creating window " + std::string(layout_.name));
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&form_view::window_proc));
    controls_ = create_controls(window_, layout_);
    if (kind == window_kind::main) set_main_form(window_);
}

form_view::~form_view() {
    if (window_ != nullptr) {
        KillTimer(window_, timer_id(control::tmProcess));
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        if (main_form() == window_) set_main_form(nullptr);
        DestroyWindow(window_);
    }
    if (kind_ == window_kind::splash) DeleteObject(back_brush_);
}

HWND form_view::control_window(control c) const {
    if (c == control::form) return window_;
    const int index = control_index(layout_, ui_core::control_name(c));
    if (index < 0) throw ui_core::missing_control(c);
    return controls_[static_cast<std::size_t>(index)];
}

// The reverse of control_window: the id gives the table entry, and the enum is searched for the
// same name. The search runs from form to Label5, so an enum value outside that range would not be
// found.
bool form_view::control_of_id(int id, control& c) const {
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(layout_.count)) return false;
    const char* name = layout_.controls[index].name;
    for (int value = static_cast<int>(control::form); value <= static_cast<int>(control::Label5);
         ++value) {
        if (std::strcmp(ui_core::control_name(static_cast<control>(value)), name) == 0) {
            c = static_cast<control>(value);
            return true;
        }
    }
    return false;
}

platform::window_handle form_view::handle() const {
    return reinterpret_cast<platform::window_handle>(window_);
}

void form_view::set_text(control c, const std::string& text) {
    HWND target = control_window(c);
    SetWindowTextW(target, is_memo(target) ? to_memo_text(text).c_str() : to_utf16(text).c_str());
    // A label grows with its text, as a label that sizes itself does.
    const int index = control_index(layout_, ui_core::control_name(c));
    if (index < 0) return;  // the form itself
    const control_layout& layout = layout_.controls[index];
    if (layout.kind == control_kind::label || layout.kind == control_kind::click_label)
        fit_label_to_text(target, layout.font == font_kind::splash_bold_underline);
}

std::string form_view::text(control c) const {
    HWND target = control_window(c);
    std::wstring wide = window_text(target);
    if (is_memo(target)) {
        std::wstring plain;
        plain.reserve(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i)
            if (!(wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n')) plain += wide[i];
        wide.swap(plain);
    }
    return to_utf8(wide);
}

void form_view::append_line(control c, const std::string& text) {
    append_log_line(control_window(c), text);
}

void form_view::append_lines(control c, const std::vector<std::string>& texts) {
    append_log_lines(control_window(c), texts);
}

void form_view::repaint(control c) {
    RedrawWindow(control_window(c), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void form_view::set_enabled(control c, bool enabled) {
    EnableWindow(control_window(c), enabled ? TRUE : FALSE);
}

bool form_view::checked(control c) const {
    return SendMessageW(control_window(c), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void form_view::set_gauge_min(control c, int value) {
    gauge_set_min(control_window(c), value);
}

void form_view::set_gauge_max(control c, int value) {
    gauge_set_max(control_window(c), value);
}

void form_view::set_gauge_progress(control c, int value) {
    gauge_set_progress(control_window(c), value);
}

int form_view::gauge_progress(control c) const {
    return win32ui::gauge_progress(control_window(c));
}

int form_view::gauge_max(control c) const {
    return win32ui::gauge_max(control_window(c));
}

void form_view::set_items(control c, const std::vector<std::string>& items) {
    HWND list = control_window(c);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_utf16(item).c_str()));
}

int form_view::current_row(control c) const {
    const LRESULT row = SendMessageW(control_window(c), LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

void form_view::set_current_row(control c, int row) {
    SendMessageW(control_window(c), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void form_view::set_timer(control c, int interval_ms) {
    // The search dialog's tmProcess is the one timer of the forms.
    if (kind_ != window_kind::search_device || c != control::tmProcess)
        throw ui_core::missing_control(c);
    if (interval_ms > 0)
        SetTimer(window_, timer_id(c), static_cast<UINT>(interval_ms), nullptr);
    else
        KillTimer(window_, timer_id(c));
}

std::optional<std::string> form_view::pick_file(const std::string& /*title*/,
                                                const std::string& initial_path) {
    // The picker carries the image picker's own title.
    std::string chosen;
    if (!pick_image_file(window_, initial_path, chosen)) return std::nullopt;
    return chosen;
}

void form_view::place() {
    if (placed_) return;
    placed_ = true;
    RECT own;
    GetWindowRect(window_, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    int left = ui_core::kModuleFormLeft, top = ui_core::kModuleFormTop;
    if (kind_ == window_kind::main || owner_ == nullptr) {
        const RECT area = work_area();
        left = area.left + (area.right - area.left - width) / 2;
        top = area.top + (area.bottom - area.top - height) / 2;
    } else if (kind_ != window_kind::module_update) {
        RECT over;
        GetWindowRect(owner_, &over);
        left = over.left + (over.right - over.left - width) / 2;
        top = over.top + (over.bottom - over.top - height) / 2;
    }
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void form_view::show() {
    place();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
}

int form_view::show_modal() {
    place();
    modal_result_ = ui_core::mrNone;
    in_modal_ = true;
    // Whatever raises a box during the run, the form on top owns it: every
    // other form of the program is disabled beneath it.
    const box_owner_scope raising(window_);
    const int result = run_modal(window_, owner_, [this] { return modal_result_; });
    in_modal_ = false;
    return result;
}

void form_view::end_modal(int result) {
    modal_result_ = result;
    wake_modal_loop();
}

void form_view::wake_modal_loop() {
    // A result set while a sent message (a click from another thread, a
    // report) is handled leaves the modal loop waiting in GetMessage: a
    // posted message lets it look again.
    if (in_modal_) PostMessageW(window_, WM_NULL, 0, 0);
}

// Sent, not posted: on_close has finished when this returns, and the core's close_query can still
// refuse.
void form_view::close() { SendMessageW(window_, WM_CLOSE, 0, 0); }

void form_view::on_close() {
    if (!core_.close_query()) return;
    if (in_modal_) {
        // A result already set by end_modal is kept; closing counts as mrCancel when there is
        // none.
        if (modal_result_ == ui_core::mrNone) modal_result_ = ui_core::mrCancel;
        wake_modal_loop();
        return;
    }
    // Hidden, not destroyed: the destructor destroys the window, and until then it can be shown
    // again.
    ShowWindow(window_, SW_HIDE);
    // The main window's close ends the program's message loop.
    if (kind_ == window_kind::main) PostQuitMessage(0);
}

void form_view::on_command(int id, int code) {
    if (id == IDCANCEL) {
        // Escape, as the close box; the splash goes only by a click.
        if (kind_ != window_kind::main && kind_ != window_kind::splash) on_close();
        return;
    }
    control c;
    if (!control_of_id(id, c)) return;
    const int index = id - kFirstControlId;
    if (layout_.controls[index].kind == control_kind::list_box) {
        if (code == LBN_SELCHANGE) core_.row_change(c);
        return;
    }
    // Buttons send BN_CLICKED, the labels and the picture that take clicks
    // STN_CLICKED: the same code.
    if (code == BN_CLICKED) core_.click(c);
}

LRESULT CALLBACK form_view::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* view = reinterpret_cast<form_view*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return view->on_message(message, wparam, lparam);
}

void form_view::restore_focus() {
    // The control that had the focus when the form was left, else the first
    // that the tab order reaches, as a dialog does.
    HWND target = focus_;
    if (target == nullptr || !IsChild(window_, target) || !IsWindowVisible(target) ||
        !IsWindowEnabled(target))
        target = GetNextDlgTabItem(window_, nullptr, FALSE);
    if (target != nullptr && (GetWindowLongW(target, GWL_STYLE) & WS_TABSTOP) != 0) SetFocus(target);
}

LRESULT form_view::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (data == nullptr) return FALSE;
            core_.ProcessCopyData(data->lpData, static_cast<std::uint32_t>(data->cbData));
            return TRUE;
        }
        case WM_COMMAND:
            on_command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_TIMER:
            if (wparam == timer_id(control::tmProcess)) core_.timer_tick(control::tmProcess);
            return 0;
        case WM_LBUTTONUP:
            core_.click(control::form);
            return 0;
        case WM_SHOWWINDOW:
            // Where no activation comes, the first show counts as one.
            if (wparam != FALSE && !activation_posted_) {
                activation_posted_ = true;
                PostMessageW(window_, WM_APP_ACTIVATE, 0, 0);
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) {
                PostMessageW(window_, WM_APP_ACTIVATE, 0, 0);
            } else {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
            }
            break;
        case WM_SETFOCUS:
            // An activated form takes the focus itself: it hands it on.
            restore_focus();
            return 0;
        case WM_APP_ACTIVATE:
            core_.activate();
            return 0;
        case WM_CLOSE:
            on_close();
            return 0;
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(window_, &area);
            FillRect(reinterpret_cast<HDC>(wparam), &area, back_brush_);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            if (kind_ == window_kind::splash) {
                // White text straight on the blue form.
                SetTextColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));
                SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
                return reinterpret_cast<LRESULT>(back_brush_);
            }
            return reinterpret_cast<LRESULT>(
                static_colours(reinterpret_cast<HWND>(lparam), reinterpret_cast<HDC>(wparam)));
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace win32ui
