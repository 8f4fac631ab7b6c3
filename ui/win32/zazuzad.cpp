// The program entry: the GUI dispatcher, then the run of the main window and
// the hidden splash until the main window is closed.
#include <windows.h>

#include "platform/gui_dispatch.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/run_program.h"
#include "ui/win32/win32_dispatcher.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Installed for the whole run and never freed: a worker may still reach
    // it while the process ends, and then it refuses the call.
    auto* dispatcher = new win32ui::win32_dispatcher;
    platform::install_gui_dispatcher(dispatcher);
    win32ui::win32_front_end fe;
    return win32ui::run_program(fe, *dispatcher);
}
