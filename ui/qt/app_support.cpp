// Message boxes, program folder, port source and fonts.
#include "app_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

#include "platform/port_list.h"

namespace {

// Gives the windows their message boxes, program folder, port list, fonts and edit styling. Boxes,
// web pages, ports and the folder each have a replaceable source held here: when one is set it is
// used, otherwise the system's own. The setters do no locking.
MessageHandler g_messageHandler;
UrlOpener g_urlOpener;
PortSource g_portSource;
QString g_programFolder;

void showBox(MessageKind kind, const QString& text) {
    const QString title = programTitle();
    if (g_messageHandler) {
        g_messageHandler(kind, title, text);
        return;
    }
    // The active window becomes the parent, so the box is modal to the window in use.
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void setMessageHandler(MessageHandler handler) { g_messageHandler = std::move(handler); }

void showMessage(const QString& text) { showBox(MessageKind::Information, text); }

void showErrorBox(const QString& text) { showBox(MessageKind::Error, text); }

// Turns exceptions into an error box, because they must not escape from a slot into Qt's event
// loop. Anything not derived from std::exception has no text to show, so its box is empty.
void runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QString());
    }
}

QString programTitle() {
    // Drops only the last suffix: "tool.v2.exe" gives "tool.v2".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void setUrlOpener(UrlOpener opener) { g_urlOpener = std::move(opener); }

void openWebPage(const QString& address) {
    if (g_urlOpener) {
        g_urlOpener(address);
        return;
    }
    // A missing browser is not reported: the splash stays as it is.
    QDesktopServices::openUrl(QUrl(address));
}

// The result ends in a slash whether it was set or found, and callers append names to it directly.
QString programFolder() {
    if (!g_programFolder.isEmpty()) return g_programFolder;
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

// An empty folder switches back to the application's own directory.
void setProgramFolderForTests(const QString& folder) {
    g_programFolder = folder;
    if (!g_programFolder.isEmpty() && !g_programFolder.endsWith('/')) g_programFolder += '/';
}

void setPortSource(PortSource source) { g_portSource = std::move(source); }

std::vector<std::string> systemPortNames() {
    return g_portSource ? g_portSource() : platform::serial_port_names();
}

QFont formFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("굴림"), QStringLiteral("Gulim"),
                      QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR"),
                      QStringLiteral("Noto Sans KR")});
    font.setPixelSize(pixelSize);
    return font;
}

QFont logFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("굴림체"), QStringLiteral("GulimChe"),
                      QStringLiteral("NanumGothicCoding"), QStringLiteral("Noto Sans Mono CJK KR"),
                      QStringLiteral("Noto Sans Mono")});
    // If none of the families is installed, the hint still steers Qt towards a monospaced font.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QString flatEditStyle() {
    return QStringLiteral(
        "QLineEdit[frame=\"false\"] { border: 1px solid #808080; background: white; }");
}

void showStartOfReadOnlyEdits(QWidget* form) {
    // Reaches only the edits that exist at the time of the call, so the form must be built first.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly()) continue;
        // A new text moves the cursor to its end and scrolls a long one; going back to 0 shows its
        // beginning. With the edit as context, the connection ends with it.
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [edit] { edit->setCursorPosition(0); });
    }
}
