// A view that hands every call to a window's real view, with a window handle
// of its own that sees each report before the window's core does: attached
// to the core in the real view's place, it shows a test every report the
// window gets on the way the program takes, while the real controls show
// what came of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/core/view.h"

namespace test_support {

class report_tap_view : public ui_core::window_view {
public:
    using tap = std::function<void(const platform::copy_data_struct&)>;

    // GUI thread (on Windows its handle is a window of that thread).
    report_tap_view(ui_core::window_view& inner, ui_core::window_core& core, tap on_report)
        : inner_(inner), core_(core), on_report_(std::move(on_report)) {
        handle_ = platform::register_window([this](const platform::copy_data_struct& d) {
            if (on_report_) on_report_(d);
            core_.ProcessCopyData(d.lpData, d.cbData);
        });
    }
    ~report_tap_view() override { platform::unregister_window(handle_); }
    report_tap_view(const report_tap_view&) = delete;
    report_tap_view& operator=(const report_tap_view&) = delete;

    platform::window_handle handle() const override { return handle_; }
    void set_text(ui_core::control c, const std::string& text) override { inner_.set_text(c, text); }
    std::string text(ui_core::control c) const override { return inner_.text(c); }
    void append_line(ui_core::control c, const std::string& text) override { inner_.append_line(c, text); }
    void append_lines(ui_core::control c, const std::vector<std::string>& texts) override {
        inner_.append_lines(c, texts);
    }
    void repaint(ui_core::control c) override { inner_.repaint(c); }
    void set_enabled(ui_core::control c, bool enabled) override { inner_.set_enabled(c, enabled); }
    bool checked(ui_core::control c) const override { return inner_.checked(c); }
    void set_gauge_min(ui_core::control c, int value) override { inner_.set_gauge_min(c, value); }
    void set_gauge_max(ui_core::control c, int value) override { inner_.set_gauge_max(c, value); }
    void set_gauge_progress(ui_core::control c, int value) override { inner_.set_gauge_progress(c, value); }
    int gauge_progress(ui_core::control c) const override { return inner_.gauge_progress(c); }
    int gauge_max(ui_core::control c) const override { return inner_.gauge_max(c); }
    void set_items(ui_core::control c, const std::vector<std::string>& items) override { inner_.set_items(c, items); }
    int current_row(ui_core::control c) const override { return inner_.current_row(c); }
    void set_current_row(ui_core::control c, int row) override { inner_.set_current_row(c, row); }
    void set_timer(ui_core::control c, int interval_ms) override { inner_.set_timer(c, interval_ms); }
    std::optional<std::string> pick_file(const std::string& title, const std::string& initial_path) override {
        return inner_.pick_file(title, initial_path);
    }
    void show() override { inner_.show(); }
    int show_modal() override { return inner_.show_modal(); }
    void end_modal(int result) override { inner_.end_modal(result); }
    void close() override { inner_.close(); }

private:
    ui_core::window_view& inner_;
    ui_core::window_core& core_;
    tap on_report_;
    platform::window_handle handle_ = 0;
};

}  // namespace test_support
