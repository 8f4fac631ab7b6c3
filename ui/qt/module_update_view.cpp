// The module dialog's widgets and their events.
#include "ui/qt/module_update_view.h"

#include <QMouseEvent>

#include "ui/core/module_update.h"
#include "ui/qt/form_style.h"

ModuleUpdateView::ModuleUpdateView(ui_core::window_core& core, QWidget* owner)
    : QtDialogView(core, owner) {
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    showStartOfReadOnlyEdits(this);
    move(ui_core::kModuleFormLeft, ui_core::kModuleFormTop);
    using ui_core::control;
    // A new row by keyboard or mouse reads the module; a click on the row
    // that was already current reads it again.
    connect(ui.lbModuleList, &QListWidget::currentRowChanged, this,
            [this] { this->core().row_change(control::lbModuleList); });
    ui.lbModuleList->viewport()->installEventFilter(this);
    connect(ui.lbModuleList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (ui.lbModuleList->row(item) == rowAtPress_) this->core().click(control::lbModuleList);
    });
    connect(ui.btnWriteFlash, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnWriteFlash); });
    connect(ui.btnStop, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnStop); });
    connect(ui.btnClose, &QPushButton::clicked, this,
            [this] { this->core().click(control::btnClose); });
}

bool ModuleUpdateView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.lbModuleList->viewport() && event->type() == QEvent::MouseButtonPress)
        rowAtPress_ = ui.lbModuleList->currentRow();
    return QDialog::eventFilter(watched, event);
}
