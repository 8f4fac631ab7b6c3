// The main window's Qt view: the form's widgets, their signals handed to
// the core, activation and closing.
#pragma once

#include <QWidget>

#include "ui/core/main_window.h"
#include "ui/qt/qt_window_view.h"
#include "ui/qt/ui_main.h"

class MainView : public QWidget, public QtWindowView {
    Q_OBJECT
public:
    explicit MainView(ui_core::window_core& core);
    ~MainView() override;

    // The widget's show and the view's show the same window.
    using QWidget::show;

    Ui::TfrmMain ui;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
