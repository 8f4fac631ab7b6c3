// The search dialog's widgets and their events.
#include "ui/qt/search_device_view.h"

#include <QTimer>

#include "ui/qt/form_style.h"

SearchDeviceView::SearchDeviceView(ui_core::window_core& core, QWidget* owner)
    : QtDialogView(core, owner) {
    ui.setupUi(this);
    setFont(formFont(12));
    QFont bold = formFont(12);
    bold.setBold(true);
    ui.lbMsg->setFont(bold);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    tmProcess = new QTimer(this);
    tmProcess->setObjectName(QStringLiteral("tmProcess"));
    connect(tmProcess, &QTimer::timeout, this,
            [this] { this->core().timer_tick(ui_core::control::tmProcess); });
    connect(ui.btnStop, &QPushButton::clicked, this,
            [this] { this->core().click(ui_core::control::btnStop); });
}
