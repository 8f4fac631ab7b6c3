// The program entry: GUI dispatcher, main window and hidden splash, then the
// message loop until the main window is closed.
#include <windows.h>

#include "platform/gui_dispatch.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/program.h"
#include "ui/win32/win32_dispatcher.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Installed for the whole run and never freed: a worker may still reach
    // it while the process ends, and then it refuses the call.
    auto* dispatcher = new win32ui::win32_dispatcher;
    platform::install_gui_dispatcher(dispatcher);
    win32ui::win32_front_end fe;
    {
        std::unique_ptr<win32ui::program> run;
        try {
            run = std::make_unique<win32ui::program>(fe);
            run->show();
            win32ui::run_message_loop();
        } catch (...) {
            ui_core::show_escaped_exception(fe);
        }
        dispatcher->shut_down();
    }
    return 0;
}
