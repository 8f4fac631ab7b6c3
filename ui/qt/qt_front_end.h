// The Qt front end: creates the Qt views of the windows' cores and shows
// the program's boxes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/core/view.h"

class QtFrontEnd : public ui_core::front_end {
public:
    // fallbackOwner: the parent of a view whose owner is not a Qt view.
    explicit QtFrontEnd(QWidget* fallbackOwner = nullptr) : fallbackOwner_(fallbackOwner) {}

    void show_message(const std::string& text) override;
    void show_error_box(const std::string& text) override;
    void open_web_page(const std::string& address) override;
    void post(std::function<void()> call, int delay_ms) override;
    std::string program_folder() const override;
    std::vector<std::string> port_names() const override;

protected:
    std::unique_ptr<ui_core::window_view> make_view(ui_core::window_kind kind,
                                                    ui_core::window_core& core,
                                                    ui_core::window_view* owner) override;

private:
    QPointer<QWidget> fallbackOwner_;
};
