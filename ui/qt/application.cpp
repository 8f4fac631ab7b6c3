// Exception box at the event loop; the toolkit's texts in the desktop's language.
#include "ui/qt/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The file dialog and the message boxes' buttons are the toolkit's own;
    // its catalogue for the desktop's language translates them. Without
    // one they stay in English.
    auto* toolkit = new QTranslator(this);
    if (toolkit->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(toolkit);
    else
        delete toolkit;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui_core::show_escaped_exception(frontEnd_);
    }
    return false;
}
