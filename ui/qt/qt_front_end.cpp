// Views by window kind, boxes, posted calls, program folder and ports.
#include "ui/qt/qt_front_end.h"

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>

#include "ui/qt/desktop_services.h"
#include "ui/qt/main_view.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/module_update_view.h"
#include "ui/qt/qt_window_view.h"
#include "ui/qt/search_device_view.h"
#include "ui/qt/splash_view.h"

std::unique_ptr<ui_core::window_view> QtFrontEnd::make_view(ui_core::window_kind kind,
                                                            ui_core::window_core& core,
                                                            ui_core::window_view* owner) {
    auto* qtOwner = dynamic_cast<QtWindowView*>(owner);
    QWidget* parent = qtOwner != nullptr ? qtOwner->form() : fallbackOwner_.data();
    switch (kind) {
    case ui_core::window_kind::search_device:
        return std::make_unique<SearchDeviceView>(core, parent);
    case ui_core::window_kind::module_update:
        return std::make_unique<ModuleUpdateView>(core, parent);
    case ui_core::window_kind::main:
        return std::make_unique<MainView>(core);
    case ui_core::window_kind::splash:
        return std::make_unique<SplashView>(core, parent);
    }
    throw std::logic_error("no view of that kind");
}

void QtFrontEnd::show_message(const std::string& text) { showMessage(QString::fromStdString(text)); }

void QtFrontEnd::show_error_box(const std::string& text) {
    showErrorBox(QString::fromStdString(text));
}

void QtFrontEnd::open_web_page(const std::string& address) {
    openWebPage(QString::fromStdString(address));
}

void QtFrontEnd::post(std::function<void()> call, int delay_ms) {
    // Even with a delay of 0 the call runs later from the event loop, not inside post; it is
    // dropped if the application object goes first.
    QTimer::singleShot(delay_ms, QCoreApplication::instance(), std::move(call));
}

std::string QtFrontEnd::program_folder() const { return programFolder().toStdString(); }

std::vector<std::string> QtFrontEnd::port_names() const { return systemPortNames(); }
