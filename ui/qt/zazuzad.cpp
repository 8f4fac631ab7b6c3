// The program entry: application object, GUI dispatcher, the program's
// windows, then the message loop until the main window is closed.
#include <memory>

#include "ui/core/program.h"
#include "ui/qt/application.h"
#include "ui/qt/qt_gui_dispatcher.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Installed for the whole run and never freed: a worker may still
    // reach it while the process ends, and then it refuses the call.
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    ui_core::front_end& fe = app.frontEnd();
    std::unique_ptr<ui_core::program> run;
    try {
        run = std::make_unique<ui_core::program>(fe);
        run->show();
        app.exec();
    } catch (...) {
        ui_core::show_escaped_exception(fe);
    }
    // No worker waits on the windows while they go.
    dispatcher->shut_down();
    run.reset();
    return 0;
}
