// The Windows front end of the window cores: it makes the Win32 form of
// each window kind and shows the program's boxes.
#pragma once

#include <memory>

#include "ui/core/view.h"

namespace win32ui {

class win32_front_end : public ui_core::front_end {
public:
    void show_message(const std::string& text) override;
    void show_error_box(const std::string& text) override;
    void open_web_page(const std::string& address) override;
    // Needs the program's win32_dispatcher; without one the call is dropped.
    void post(std::function<void()> call, int delay_ms) override;
    std::string program_folder() const override;
    std::vector<std::string> port_names() const override;

protected:
    std::unique_ptr<ui_core::window_view> make_view(ui_core::window_kind kind,
                                                    ui_core::window_core& core,
                                                    ui_core::window_view* owner) override;
};

}  // namespace win32ui
