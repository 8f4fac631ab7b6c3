// One run: the main window's core and form, then the hidden splash's; and
// the entry's whole run over them.
#include "ui/win32/program.h"

#include "ui/core/main_window.h"
#include "ui/core/splash.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/win32_dispatcher.h"

namespace win32ui {

// Each core gets its view before FormCreate, which can then use it. The main form comes first
// because its window owns the splash's.
program::program(win32_front_end& fe) {
    main_ = std::make_unique<ui_core::TfrmMain>(fe);
    main_view_ = std::make_unique<form_view>(ui_core::window_kind::main, *main_, nullptr);
    main_->attach(*main_view_);
    main_->FormCreate();
    splash_ = std::make_unique<ui_core::TfrmSplash>(fe);
    splash_view_ = std::make_unique<form_view>(ui_core::window_kind::splash, *splash_, main_view_->window());
    splash_->attach(*splash_view_);
    splash_->FormCreate();
}

// Each form goes before the core it refers to, and the splash before the main window that owns it.
program::~program() {
    splash_view_.reset();
    splash_.reset();
    main_view_.reset();
    main_.reset();
}

void program::show() {
    main_view_->show();
}

int run_program(win32_front_end& fe, win32_dispatcher& dispatcher) {
    std::unique_ptr<program> run;
    try {
        run = std::make_unique<program>(fe);
        run->show();
        run_message_loop();
    } catch (...) {
        ui_core::show_escaped_exception(fe);
    }
    dispatcher.shut_down();
    return 0;
}

}  // namespace win32ui
