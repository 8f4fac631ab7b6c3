// The program entry: application object, GUI dispatcher, main window and
// hidden splash, then the message loop.
#include <exception>

#include "app_support.h"
#include "application.h"
#include "formSplash.h"
#include "main.h"
#include "qt_gui_dispatcher.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Installed for the whole run and never freed: a worker may still
    // reach it while the process ends, and then it refuses the call.
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    TfrmMain* mainForm = nullptr;
    TfrmSplash* splash = nullptr;
    try {
        mainForm = new TfrmMain;
        splash = new TfrmSplash(mainForm);
        mainForm->show();
        app.exec();
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QString());
    }
    dispatcher->shut_down();
    delete splash;
    delete mainForm;
    return 0;
}
