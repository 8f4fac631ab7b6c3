// Message boxes over the active window.
#include "ui/qt/message_boxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Both kinds of box pass through one function that looks at the handler on each call, so a handler
// set or cleared takes effect from the next box on.
MessageHandler g_messageHandler;

void showBox(MessageKind kind, const QString& text) {
    const QString title = programTitle();
    if (g_messageHandler) {
        g_messageHandler(kind, title, text);
        return;
    }
    // With no active window the parent is null and the box stands alone.
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void setMessageHandler(MessageHandler handler) { g_messageHandler = std::move(handler); }

void showMessage(const QString& text) { showBox(MessageKind::Information, text); }

void showErrorBox(const QString& text) { showBox(MessageKind::Error, text); }

QString programTitle() {
    // Only the last suffix is cut: tool.v2.exe gives tool.v2.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
