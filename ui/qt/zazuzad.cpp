// The program entry: application object, GUI dispatcher, main window and
// hidden splash with their views, then the message loop.
#include <memory>

#include "ui/core/main_window.h"
#include "ui/core/splash.h"
#include "ui/qt/application.h"
#include "ui/qt/main_view.h"
#include "ui/qt/qt_gui_dispatcher.h"
#include "ui/qt/splash_view.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Installed for the whole run and never freed: a worker may still
    // reach it while the process ends, and then it refuses the call.
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    ui_core::front_end& fe = app.frontEnd();
    // Cores before views: a view hands its events to its core until it is gone.
    std::unique_ptr<ui_core::TfrmMain> mainForm;
    std::unique_ptr<ui_core::TfrmSplash> splash;
    std::unique_ptr<ui_core::window_view> mainView, splashView;
    try {
        mainForm = std::make_unique<ui_core::TfrmMain>(fe);
        mainView = fe.create_view(ui_core::window_kind::main, *mainForm, nullptr);
        mainForm->attach(*mainView);
        mainForm->FormCreate();
        splash = std::make_unique<ui_core::TfrmSplash>(fe);
        splashView = fe.create_view(ui_core::window_kind::splash, *splash, mainView.get());
        splash->attach(*splashView);
        splash->FormCreate();
        static_cast<MainView&>(*mainView).show();
        app.exec();
    } catch (...) {
        ui_core::show_escaped_exception(fe);
    }
    dispatcher->shut_down();
    splashView.reset();
    mainView.reset();
    return 0;
}
