// Worker set-up and start, shared by every window.
#include "ui/core/worker_start.h"

#include <system_error>

#include "ui/core/error.h"

namespace ui_core {

void reset_job_gauge(window_view& view, const c_qz_jtag_api& api) {
    // Progress first, so that it lies within whatever range follows.
    view.set_gauge_progress(control::cgProcess, 0);
    view.set_gauge_min(control::cgProcess, 0);
    view.set_gauge_max(control::cgProcess, api.block_count);
}

void start_worker(c_qz_jtag_api*& JtagApi, const worker_settings& settings,
                  std::weak_ptr<void> lifetime, worker_hooks hooks) {
    auto* api = new c_qz_jtag_api(true);
    JtagApi = api;
    // The handler keeps the image with the worker and checks that the window
    // is still there before it touches it.
    std::shared_ptr<const platform::memory_stream> image = settings.image;
    api->OnTerminate = [lifetime = std::move(lifetime), image, on_done = std::move(hooks.on_done)](
                           platform::TThread* sender) {
        if (on_done && lifetime.lock()) on_done(static_cast<c_qz_jtag_api*>(sender));
    };
    api->FreeOnTerminate = true;
    if (settings.debug) api->set_debug(1);
    api->set_window(settings.window);
    api->set_port_name(settings.port_name.c_str());
    api->set_retry_count(settings.retry_count);
    if (image) {
        api->set_image(image.get());
        api->block_size = qz::FLASH_BLOCK_SIZE;
        if (settings.page_size > 0) api->page_size = settings.page_size;
        api->block_count = block_count_of(image->size(), qz::FLASH_BLOCK_SIZE);
    }
    if (hooks.before_job) hooks.before_job(*api);
    if (settings.set_job != nullptr) (api->*settings.set_job)();
    try {
        api->Resume();
    } catch (const std::system_error& e) {
        // The thread never ran: nothing else holds the worker.
        JtagApi = nullptr;
        delete api;
        if (hooks.on_failure) hooks.on_failure();
        throw ui_error(std::string("Thread creation error: ") + e.what());
    }
}

}  // namespace ui_core
