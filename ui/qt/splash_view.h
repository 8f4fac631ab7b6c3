// The splash's Qt view: blue borderless form over the main window; left
// clicks on the picture, the address label and the margin go to the core.
#pragma once

#include <QMargins>

#include "ui/core/splash.h"
#include "ui/qt/qt_window_view.h"
#include "ui/qt/ui_formSplash.h"

class SplashView : public QtDialogView {
    Q_OBJECT
public:
    SplashView(ui_core::window_core& core, QWidget* owner);
    ~SplashView() override;

    // Labels keep room for their underline after a new text.
    void set_text(ui_core::control c, const std::string& text) override;

    Ui::TfrmSplash ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* mainForm() const;
    void centreOverMainForm();
    void fitLabel(QLabel* label);

    // The main window's frame as it was when the splash was centred.
    QMargins mainFrame_;
};
