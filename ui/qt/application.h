// The application object: an exception that escapes an event handler is
// shown in the error box and the loop goes on; the toolkit's own texts
// follow the desktop's language.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
