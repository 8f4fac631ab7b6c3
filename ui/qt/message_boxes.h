// Every message box of the Qt program: ShowMessage and the error box, with
// the program's title; tests record them instead of showing them.
#pragma once

#include <QString>
#include <functional>

enum class MessageKind { Information, Error };

// Tests replace the boxes with a handler; an empty handler restores them.
using MessageHandler =
    std::function<void(MessageKind kind, const QString& title, const QString& text)>;
void setMessageHandler(MessageHandler handler);

// ShowMessage: a modal box with an OK button.
void showMessage(const QString& text);
// The error box of the message loop: error icon, OK button.
void showErrorBox(const QString& text);

// The title of every box: the program file's name without its extension.
QString programTitle();
