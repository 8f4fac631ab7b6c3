// The Windows front end: forms, boxes, browser, posted calls, folder, ports.
#include "ui/win32/front_end_win32.h"

#include "platform/port_list.h"
#include "ui/win32/app_support.h"
#include "ui/win32/form_view.h"
#include "ui/win32/win32_dispatcher.h"

namespace win32ui {

std::unique_ptr<ui_core::window_view> win32_front_end::make_view(ui_core::window_kind kind,
                                                                 ui_core::window_core& core,
                                                                 ui_core::window_view* owner) {
    HWND owner_window = owner != nullptr ? reinterpret_cast<HWND>(owner->handle()) : nullptr;
    return std::make_unique<form_view>(kind, core, owner_window);
}

void win32_front_end::show_message(const std::string& text) { win32ui::show_message(text); }

void win32_front_end::show_error_box(const std::string& text) { win32ui::show_error_box(text); }

void win32_front_end::open_web_page(const std::string& address) { win32ui::open_web_page(address); }

void win32_front_end::post(std::function<void()> call, int delay_ms) {
    win32_dispatcher* dispatcher = win32_dispatcher::instance();
    // With no dispatcher there is no window to run the call from, so it is dropped and never runs.
    if (dispatcher == nullptr) return;
    // A delay of 0 or -5 goes to the locked queue, which any thread may use; 250 starts a one-shot
    // timer, whose map has no lock and belongs to the GUI thread. Testing for > 0 first also keeps
    // a negative delay from turning into a huge unsigned one.
    if (delay_ms > 0)
        dispatcher->start_timer(static_cast<unsigned>(delay_ms), std::move(call));
    else
        dispatcher->post(std::move(call));
}

std::string win32_front_end::program_folder() const { return win32ui::program_folder(); }

std::vector<std::string> win32_front_end::port_names() const {
    return platform::serial_port_names();
}

}  // namespace win32ui
