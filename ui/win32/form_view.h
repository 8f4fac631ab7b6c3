// One window of the program as a real Win32 window: the form of its kind
// with its controls, mapping the core's view calls to them and the user's
// actions (clicks, selections, timer ticks, activation, close, reports) to
// the core's events.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/core/view.h"
#include "ui/win32/form_layout.h"

namespace win32ui {

// The form of a window kind.
const form_layout& form_of(ui_core::window_kind kind);

class form_view : public ui_core::window_view {
public:
    // A hidden window of the kind, owned by owner (nullptr: none), whose
    // events go to core.
    form_view(ui_core::window_kind kind, ui_core::window_core& core, HWND owner);
    ~form_view() override;
    form_view(const form_view&) = delete;
    form_view& operator=(const form_view&) = delete;

    HWND window() const { return window_; }
    // The control's window (the form's own for control::form); throws
    // missing_control when this form has no such control.
    HWND control_window(ui_core::control c) const;

    platform::window_handle handle() const override;
    void set_text(ui_core::control c, const std::string& text) override;
    std::string text(ui_core::control c) const override;
    void append_line(ui_core::control c, const std::string& text) override;
    void append_lines(ui_core::control c, const std::vector<std::string>& texts) override;
    void repaint(ui_core::control c) override;
    void set_enabled(ui_core::control c, bool enabled) override;
    bool checked(ui_core::control c) const override;
    void set_gauge_min(ui_core::control c, int value) override;
    void set_gauge_max(ui_core::control c, int value) override;
    void set_gauge_progress(ui_core::control c, int value) override;
    int gauge_progress(ui_core::control c) const override;
    int gauge_max(ui_core::control c) const override;
    void set_items(ui_core::control c, const std::vector<std::string>& items) override;
    int current_row(ui_core::control c) const override;
    void set_current_row(ui_core::control c, int row) override;
    void set_timer(ui_core::control c, int interval_ms) override;
    std::optional<std::string> pick_file(const std::string& title,
                                         const std::string& initial_path) override;
    void show() override;
    int show_modal() override;
    void end_modal(int result) override;
    void close() override;

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
    void on_command(int id, int code);
    void on_close();
    void place();
    void wake_modal_loop();
    void restore_focus();
    // The core's control that a control id names, or control::form.
    bool control_of_id(int id, ui_core::control& c) const;

    ui_core::window_kind kind_;
    const form_layout& layout_;
    ui_core::window_core& core_;
    HWND owner_;
    HWND window_ = nullptr;
    std::vector<HWND> controls_;
    HBRUSH back_brush_ = nullptr;
    bool in_modal_ = false;
    int modal_result_ = ui_core::mrNone;
    bool placed_ = false;
    bool activation_posted_ = false;
    HWND focus_ = nullptr;  // the control that had the focus when the form was left
};

}  // namespace win32ui
