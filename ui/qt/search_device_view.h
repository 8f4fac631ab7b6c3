// The search dialog's Qt view: the form, its gauge, label, Stop button and
// 100 ms timer, over the dialog's core.
#pragma once


#include "ui/qt/qt_window_view.h"
#include "ui/qt/ui_formSearchDevice.h"

class QTimer;

class SearchDeviceView : public QtDialogView {
    Q_OBJECT
public:
    SearchDeviceView(ui_core::window_core& core, QWidget* owner);

    Ui::TfrmSearchDevice ui;
    QTimer* tmProcess = nullptr;
};
