// The application object: an exception that escapes an event handler is
// shown in the error box and the loop goes on; the toolkit's own texts
// follow the desktop's language.
#pragma once

#include <QApplication>

#include "ui/qt/qt_front_end.h"

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's front end: its boxes, views and posted calls.
    QtFrontEnd& frontEnd() { return frontEnd_; }

private:
    QtFrontEnd frontEnd_;
};
