// One run of the program: the main window and the hidden splash, each a
// window core with its view. The program entries, the window tests and the
// benchmarks all build their windows here.
#pragma once

#include <memory>

#include "ui/core/main_window.h"
#include "ui/core/splash.h"
#include "ui/core/view.h"

namespace ui_core {

class program {
public:
    // GUI thread, with the front end's GUI dispatcher installed. Builds the
    // main window (core, view, FormCreate: config.ini read), then the hidden
    // splash over it (core, view, FormCreate); an exception leaves nothing
    // behind.
    explicit program(front_end& fe);
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // Shows the main window; its first activation (the splash, then the
    // search) runs from the event loop.
    void show() { main_view_->show(); }

    TfrmMain& main() { return *main_; }
    window_view& main_view() { return *main_view_; }
    TfrmSplash& splash() { return *splash_; }
    window_view& splash_view() { return *splash_view_; }

private:
    // Destroyed in reverse: each view before its core, which gets its events
    // until the view is gone, and the splash before the main window, which
    // owns it.
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<window_view> main_view_;
    std::unique_ptr<TfrmSplash> splash_;
    std::unique_ptr<window_view> splash_view_;
};

}  // namespace ui_core
