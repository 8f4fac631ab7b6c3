// The program entry's run on Windows: the program's windows and the message
// loop, with the GUI dispatcher around them.
#pragma once

#include "ui/win32/front_end_win32.h"

namespace win32ui {

class win32_dispatcher;

// GUI thread, with dispatcher installed: the main window and the hidden
// splash (ui_core::program), the message loop until the main window is
// closed; an exception that escapes is shown in the error box. Then the
// dispatcher refuses every call, before the windows go, so a worker still
// running never waits on them. Returns the exit code, 0.
int run_program(win32_front_end& fe, win32_dispatcher& dispatcher);

}  // namespace win32ui
