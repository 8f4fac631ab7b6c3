// The main window and the hidden splash, in the order the entry makes them.
#include "ui/core/program.h"

namespace ui_core {

program::program(front_end& fe)
    : main_(std::make_unique<TfrmMain>(fe)),
      main_view_(fe.create_view(window_kind::main, *main_, nullptr)) {
    main_->FormCreate();
    splash_ = std::make_unique<TfrmSplash>(fe);
    splash_view_ = fe.create_view(window_kind::splash, *splash_, main_view_.get());
    splash_->FormCreate();
}

}  // namespace ui_core
