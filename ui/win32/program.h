// One run of the program: the main window and the hidden splash, each a
// window core with its Win32 form. The program entry and the window tests
// build the same run.
#pragma once

#include <memory>

#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"

namespace ui_core {
class TfrmMain;
class TfrmSplash;
}  // namespace ui_core

namespace win32ui {

class win32_dispatcher;

class program {
public:
    // GUI thread, with the program's win32_dispatcher installed. Builds the
    // main window (its config.ini read) and then the hidden splash; a
    // ui_error or any other exception leaves nothing behind.
    explicit program(win32_front_end& fe);
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // Shows the main window centred on the desktop; its first activation
    // (splash, then search) runs from the message loop.
    void show();

    form_view& main_view() { return *main_view_; }
    ui_core::TfrmMain& main() { return *main_; }

private:
    std::unique_ptr<ui_core::TfrmMain> main_;
    std::unique_ptr<form_view> main_view_;
    std::unique_ptr<ui_core::TfrmSplash> splash_;
    std::unique_ptr<form_view> splash_view_;
};

// The program entry's run, GUI thread, with dispatcher installed: the main
// window and the hidden splash, the message loop until the main window is
// closed; an exception that escapes is shown in the error box. Then the
// dispatcher refuses every call, before the windows go, so a worker still
// running never waits on them. Returns the exit code, 0.
int run_program(win32_front_end& fe, win32_dispatcher& dispatcher);

}  // namespace win32ui
