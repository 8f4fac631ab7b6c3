// The entry's whole run over the program's windows.
#include "ui/win32/run_program.h"

#include <memory>

#include "ui/core/program.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/win32_dispatcher.h"

namespace win32ui {

int run_program(win32_front_end& fe, win32_dispatcher& dispatcher) {
    std::unique_ptr<ui_core::program> run;
    try {
        run = std::make_unique<ui_core::program>(fe);
        run->show();
        run_message_loop();
    } catch (...) {
        ui_core::show_escaped_exception(fe);
    }
    dispatcher.shut_down();
    return 0;
}

}  // namespace win32ui
