// Helpers the forms share: message boxes, the error the message loop shows,
// the program folder, the port source and fonts.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/core/error.h"

class QWidget;

// An error raised in a handler and shown by the message loop's error box.
class ui_error : public ui_core::ui_error {
public:
    explicit ui_error(const QString& text) : ui_core::ui_error(text.toStdString()) {}
};

enum class MessageKind { Information, Error };

// Every message box of the program goes through here; tests replace the
// handler so that no box blocks them. An empty handler restores the boxes.
using MessageHandler =
    std::function<void(MessageKind kind, const QString& title, const QString& text)>;
void setMessageHandler(MessageHandler handler);

// ShowMessage: a modal box with an OK button.
void showMessage(const QString& text);
// The error box of the message loop: error icon, OK button.
void showErrorBox(const QString& text);
// Runs an event handler. An exception it raises is shown in the error box
// right here, before it could unwind through the toolkit's frames (built
// without exception support), and the event loop goes on.
void runHandler(const std::function<void()>& handler);

// A slot for connect() that runs object->method through runHandler.
template <typename Object>
auto handler(Object* object, void (Object::*method)()) {
    return [object, method] { runHandler([object, method] { (object->*method)(); }); };
}

// The title of every box: the program file's name without its extension.
QString programTitle();

// Opens a web address with the desktop's browser; tests replace it.
using UrlOpener = std::function<void(const QString& address)>;
void setUrlOpener(UrlOpener opener);
void openWebPage(const QString& address);

// The folder of the running program, ending with '/'. Tests point it at a
// folder of their own.
QString programFolder();
void setProgramFolderForTests(const QString& folder);

// The serial port names before sorting; tests replace the source.
using PortSource = std::function<std::vector<std::string>()>;
void setPortSource(PortSource source);
std::vector<std::string> systemPortNames();

// "굴림" of the given pixel height with Korean fallbacks; the log uses the
// fixed-pitch "굴림체" with its own fallbacks.
QFont formFont(int pixelSize);
QFont logFont(int pixelSize);

// Flat edits keep a single-line border, as on the bench PCs.
QString flatEditStyle();

// The form's read-only edits show the start of a text put into them, as the
// platform's edit does; the toolkit would scroll to its end.
void showStartOfReadOnlyEdits(QWidget* form);
