// The one way every window starts a worker: configure it in the windows'
// order, hand it a completion handler that outlives a closed window, and
// start it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_protocol_limits.h"
#include "platform/memory_stream.h"
#include "platform/window.h"
#include "ui/core/view.h"

namespace ui_core {

struct worker_settings {
    bool debug = false;  // the window's debug option
    platform::window_handle window = 0;
    std::string port_name;
    std::int32_t retry_count = 0;
    // The job's image, or none (search). The worker holds it until it is
    // deleted, so a closed window or a new load never pulls it away.
    std::shared_ptr<const platform::memory_stream> image;
    // Set only when above 0 (the module write's fixed page size).
    std::int32_t page_size = 0;
    // set_job_search, set_job_module_write, ...
    void (c_qz_jtag_api::*set_job)() = nullptr;
};

// What the window does around the start, each in the GUI thread.
struct worker_hooks {
    // The completion handler; runs only while the window's lifetime token
    // is alive.
    std::function<void(c_qz_jtag_api* sender)> on_done;
    // After the set-up, before the job is set and the worker resumed (the
    // window sets its gauge from block_count here).
    std::function<void(const c_qz_jtag_api& api)> before_job;
    // The thread could not be started; the worker is already gone.
    std::function<void()> on_failure;
};

// The window's gauge cgProcess for a job the worker api is set up for: at
// 0 of 0 .. block_count (a count of 0 leaves the maximum as it was). For
// before_job.
void reset_job_gauge(window_view& view, const c_qz_jtag_api& api);

// Creates a suspended worker with FreeOnTerminate, stores it in JtagApi,
// sets it up from settings (block_size 32 and block_count from the image's
// size when there is an image), sets its job and resumes it. When the
// thread cannot be started: JtagApi is cleared, the worker deleted,
// on_failure run, and a ui_error "Thread creation error: <reason>" thrown.
void start_worker(c_qz_jtag_api*& JtagApi, const worker_settings& settings,
                  std::weak_ptr<void> lifetime, worker_hooks hooks);

}  // namespace ui_core
