// The module dialog's widgets and their events.
#include "formModuleUpdate.h"

#include "app_support.h"

ModuleUpdateView::ModuleUpdateView(ui_core::window_core& core, QWidget* owner)
    : QDialog(owner), QtWindowView(this, core) {
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    showStartOfReadOnlyEdits(this);
    move(293, 176);
    using ui_core::control;
    connect(ui.lbModuleList, &QListWidget::currentRowChanged, this,
            [this] { this->core().row_change(control::lbModuleList); });
    connect(ui.btnWriteFlash, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnWriteFlash); });
    connect(ui.btnStop, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnStop); });
    connect(ui.btnClose, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnClose); });
}

void ModuleUpdateView::reject() {
    // A result already above mrNone is kept as the dialog's result; otherwise it ends with
    // mrCancel.
    if (core().close_query()) done(result() > ui_core::mrNone ? result() : ui_core::mrCancel);
}
