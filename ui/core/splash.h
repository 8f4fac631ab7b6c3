// The splash's rules: shown modally by the main window's first activation;
// a click on its picture or its margin closes it, the address label opens
// the maker's web page.
#pragma once

#include "ui/core/view.h"

namespace ui_core {

// The one-line credit under the title.
extern const char* const kSplashCredit;

class TfrmSplash : public window_core {
public:
    explicit TfrmSplash(front_end& fe);
    ~TfrmSplash() override;

    // Once the view is attached: the credit and the address, without its scheme.
    void FormCreate();
    // Shows the splash modally until a click closes it.
    int ShowModal();

    void FormClick();
    void Image1Click();
    void Label5Click();

    void ProcessCopyData(const void*, std::uint32_t) override {}

protected:
    void on_click(control c) override;
};

// The splash, from its construction to its destruction.
extern TfrmSplash* frmSplash;

// The address as the label shows it: without "scheme://".
std::string without_scheme(const std::string& address);

}  // namespace ui_core
