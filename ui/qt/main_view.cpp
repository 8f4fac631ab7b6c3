// The main window's widgets and events.
#include "ui/qt/main_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "ui/qt/form_style.h"

using ui_core::control;

MainView::MainView(ui_core::window_core& core) : QWidget(nullptr), QtWindowView(this, core) {
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    showStartOfReadOnlyEdits(this);
    ui.meLog->setFont(logFont(12));
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());
    const std::pair<QAbstractButton*, control> buttons[] = {
        {ui.btnSearchDevice, control::btnSearchDevice},
        {ui.btnSelectModule, control::btnSelectModule},
        {ui.btnSelectImageName, control::btnSelectImageName},
        {ui.btnWriteFlash, control::btnWriteFlash},
        {ui.btnVerifyFlash, control::btnVerifyFlash},
        {ui.btnStop, control::btnStop},
    };
    for (const auto& [button, name] : buttons)
        connect(button, &QAbstractButton::clicked, this, [this, c = name] { this->core().click(c); });
}

MainView::~MainView() = default;

bool MainView::event(QEvent* event) {
    // Without a window manager (or where focus stealing is refused) the
    // first activation may never come, so the first show counts as one too.
    const bool activation = event->type() == QEvent::WindowActivate ||
                            (event->type() == QEvent::Show && !event->spontaneous());
    if (activation) core().activate();
    return QWidget::event(event);
}

void MainView::closeEvent(QCloseEvent* event) {
    if (core().close_query())
        event->accept();
    else
        event->ignore();
}
