// The module dialog's Qt view: the form, its list, memo, state line, gauge
// and buttons, over the dialog's core.
#pragma once


#include "ui/qt/qt_window_view.h"
#include "ui/qt/ui_formModuleUpdate.h"

class ModuleUpdateView : public QtDialogView {
    Q_OBJECT
public:
    ModuleUpdateView(ui_core::window_core& core, QWidget* owner);

    Ui::TfrmModuleUpdate ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's current row when the mouse button went down.
    int rowAtPress_ = -1;
};
