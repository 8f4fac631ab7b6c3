// The splash: its texts and its clicks.
#include "ui/core/splash.h"

#include "web_page.h"

namespace ui_core {

// Fills the splash's two labels and turns its clicks into actions: the margin and the picture
// close it, the address label opens the page. FormCreate and ShowModal need an attached view.
TfrmSplash* frmSplash = nullptr;

const char* const kSplashCredit = "Flash writer and module updater for the VO-DIZI-DED adapter";

// Cuts through the first "://"; an address without one comes back whole.
std::string without_scheme(const std::string& address) {
    const std::size_t mark = address.find("://");
    return mark == std::string::npos ? address : address.substr(mark + 3);
}

TfrmSplash::TfrmSplash(front_end& fe) : window_core(fe) {
    // Only the first splash alive registers itself, and the destructor clears the pointer only for
    // that one.
    if (frmSplash == nullptr) frmSplash = this;
}

TfrmSplash::~TfrmSplash() {
    if (frmSplash == this) frmSplash = nullptr;
}

void TfrmSplash::FormCreate() {
    view_->set_text(control::Label4, kSplashCredit);
    view_->set_text(control::Label5, without_scheme(WebPageAddress));
}

int TfrmSplash::ShowModal() { return view_->show_modal(); }

void TfrmSplash::FormClick() { view_->close(); }

void TfrmSplash::Image1Click() { view_->close(); }

void TfrmSplash::Label5Click() { fe_.open_web_page(WebPageAddress); }

void TfrmSplash::on_click(control c) {
    switch (c) {
    case control::form: FormClick(); break;
    case control::Image1: Image1Click(); break;
    case control::Label5: Label5Click(); break;
    default: break;  // the other labels take their clicks and do nothing
    }
}

}  // namespace ui_core
