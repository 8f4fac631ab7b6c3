// Message boxes, program folder, fonts, port order and text decoding.
#include "app_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringDecoder>
#include <QUrl>

#include "platform/port_list.h"

namespace {

MessageHandler g_messageHandler;
UrlOpener g_urlOpener;
PortSource g_portSource;
QString g_programFolder;

constexpr int kMaxPortNameChars = 127;

void showBox(MessageKind kind, const QString& text) {
    const QString title = programTitle();
    if (g_messageHandler) {
        g_messageHandler(kind, title, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

// Ordinal on case-folded characters: port names are plain ASCII, and a
// locale collation would skip the punctuation of /dev paths.
int comparePortNames(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive);
}

}  // namespace

void setMessageHandler(MessageHandler handler) { g_messageHandler = std::move(handler); }

void showMessage(const QString& text) { showBox(MessageKind::Information, text); }

void showErrorBox(const QString& text) { showBox(MessageKind::Error, text); }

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

QString programFolder() {
    if (!g_programFolder.isEmpty()) return g_programFolder;
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

void setProgramFolderForTests(const QString& folder) {
    g_programFolder = folder;
    if (!g_programFolder.isEmpty() && !g_programFolder.endsWith('/')) g_programFolder += '/';
}

void setPortSource(PortSource source) { g_portSource = std::move(source); }

std::vector<std::string> systemPortNames() {
    return g_portSource ? g_portSource() : platform::serial_port_names();
}

QStringList sortPortNames(const std::vector<std::string>& names) {
    QStringList sorted;
    for (const std::string& raw : names) {
        if (raw.size() > static_cast<std::size_t>(kMaxPortNameChars)) continue;
        const QString name = QString::fromStdString(raw);
        // Binary search for the first entry not below the name.
        qsizetype lo = 0, hi = sorted.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (comparePortNames(sorted[mid], name) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < sorted.size() && comparePortNames(sorted[lo], name) == 0) continue;
        sorted.insert(lo, name);
    }
    return sorted;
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
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly()) continue;
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [edit] { edit->setCursorPosition(0); });
    }
}

bool koreanCodePageAvailable() {
    return QStringDecoder("CP949").isValid() || QStringDecoder("EUC-KR").isValid();
}

QStringList decodeModuleText(const QByteArray& bytes) {
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder korean("CP949");
        if (!korean.isValid()) korean = QStringDecoder("EUC-KR");
        if (korean.isValid()) {
            text = korean.decode(bytes);
        } else {
            text = QString::fromLatin1(bytes);
        }
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}
