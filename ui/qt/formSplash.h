// The splash: shown once, at the main window's first activation; a click
// on its picture or margin closes it, the address label opens the web page.
#pragma once

#include <QDialog>

#include "ui_formSplash.h"

class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* Owner);
    ~TfrmSplash() override;

    void FormClick();
    void Image1Click();
    void Label5Click();

    Ui::TfrmSplash ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* mainForm() const;
    void centreOverMainForm();

    // The main window's frame as it was when the splash was centred.
    QMargins mainFrame_;
};

extern TfrmSplash* frmSplash;

// The one-line credit under the title.
extern const char* const kSplashCredit;
