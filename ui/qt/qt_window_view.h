// A window_view over a Qt form: each control is the form's child widget of
// the control's name. The form class wires its widgets' signals to the core.
// The dialogs' views share their close rule.
#pragma once

#include <QDialog>
#include <QWidget>

#include "ui/core/view.h"

class QtWindowView : public ui_core::window_view {
public:
    // form: the window (a QDialog for the modal calls); core gets the reports
    // sent to handle().
    QtWindowView(QWidget* form, ui_core::window_core& core);
    ~QtWindowView() override;

    QtWindowView(const QtWindowView&) = delete;
    QtWindowView& operator=(const QtWindowView&) = delete;

    QWidget* form() const { return form_; }
    ui_core::window_core& core() const { return core_; }

    platform::window_handle handle() const override { return handle_; }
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

protected:
    // The child named for c; throws missing_control when the form lacks it.
    template <typename Widget>
    Widget* child(ui_core::control c) const;

private:
    QWidget* form_;
    ui_core::window_core& core_;
    platform::window_handle handle_ = 0;
};

// A dialog's view over its form: the close box and Escape ask the core, and
// a dialog closed that way ends with mrCancel unless it has a result.
class QtDialogView : public QDialog, public QtWindowView {
    Q_OBJECT
public:
    QtDialogView(ui_core::window_core& core, QWidget* owner);

    // The widget's show and the view's show the same window.
    using QDialog::show;

public slots:
    void reject() override;
};
