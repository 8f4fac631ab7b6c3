// Control names, the guarded event entry points and the one exception box.
#include "ui/core/view.h"

#include <exception>

namespace ui_core {

// Gives controls their form names and carries view events into a window's core. Each public entry
// point passes its on_ handler to guarded, which catches whatever it throws and hands it to
// show_escaped_exception, so no exception reaches the toolkit's event loop. A new event should
// take the same path, since the entry points are noexcept and an escaping exception would end the
// program.
const char* control_name(control c) {
    switch (c) {
    case control::form: return "";
    case control::edDeviceName: return "edDeviceName";
    case control::edPortName: return "edPortName";
    case control::edDevFunc: return "edDevFunc";
    case control::cbTRXDebug: return "cbTRXDebug";
    case control::btnSearchDevice: return "btnSearchDevice";
    case control::btnSelectModule: return "btnSelectModule";
    case control::edImageName: return "edImageName";
    case control::btnSelectImageName: return "btnSelectImageName";
    case control::edFlashModel: return "edFlashModel";
    case control::edFlashInfo: return "edFlashInfo";
    case control::btnWriteFlash: return "btnWriteFlash";
    case control::btnVerifyFlash: return "btnVerifyFlash";
    case control::edCurrentState: return "edCurrentState";
    case control::cgProcess: return "cgProcess";
    case control::btnStop: return "btnStop";
    case control::meLog: return "meLog";
    case control::lbMsg: return "lbMsg";
    case control::tmProcess: return "tmProcess";
    case control::lbModuleList: return "lbModuleList";
    case control::meModuleInfo: return "meModuleInfo";
    case control::btnClose: return "btnClose";
    case control::Image1: return "Image1";
    case control::Label1: return "Label1";
    case control::Label2: return "Label2";
    case control::Label3: return "Label3";
    case control::Label4: return "Label4";
    case control::Label5: return "Label5";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new control has no name.
    return "";
}

missing_control::missing_control(control c)
    : std::logic_error(std::string("no such control: ") + control_name(c)) {}

std::unique_ptr<window_view> front_end::create_view(window_kind kind, window_core& core,
                                                    window_view* owner) {
    std::unique_ptr<window_view> view = make_view(kind, core, owner);
    core.attach(*view);
    return view;
}

void show_escaped_exception(front_end& fe) noexcept {
    std::string text;
    try {
        // Raises the exception being handled again so that its type can be sorted out here. With
        // none in flight, this ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        // Not one of ours or the library's: shown with an empty message.
    }
    try {
        fe.show_error_box(text);
    } catch (...) {
        // A box that cannot be shown leaves nothing else to do.
    }
}

void window_core::guarded(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (...) {
        show_escaped_exception(fe_);
    }
}

void window_core::click(control c) noexcept { guarded([&] { on_click(c); }); }
void window_core::row_change(control c) noexcept { guarded([&] { on_row_change(c); }); }
void window_core::timer_tick(control c) noexcept { guarded([&] { on_timer(c); }); }
void window_core::activate() noexcept { guarded([&] { on_activate(); }); }

bool window_core::close_query() noexcept {
    // Stays true if on_close_query throws, so a failing rule shows its error but does not keep the
    // window open.
    bool allowed = true;
    guarded([&] { allowed = on_close_query(); });
    return allowed;
}

}  // namespace ui_core
