// Runs a worker with a real window handle and a pumped "GUI thread" (the
// test's own thread), recording every report and the completion results.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/gui_dispatch.h"
#include "platform/window.h"

namespace test_support {

struct report {
    std::uint32_t kind = 0;
    std::uint32_t length = 0;   // ui_message::length
    std::uint32_t cb_data = 0;  // COPYDATASTRUCT::cbData
    std::string text;           // text kinds, up to the NUL
    std::int32_t value = 0;     // value kinds
    std::vector<std::uint8_t> raw;  // the whole 1024-byte record
};

struct job_results {
    bool completed = false;
    std::int32_t user_stopped = -1;
    std::int32_t found = -1;
    std::string port_name;
    std::string device_name;
    std::string func_name;
};

class job_harness {
public:
    job_harness() {
        platform::install_gui_dispatcher(&gui);
        window = platform::register_window([this](const platform::copy_data_struct& d) { receive(d); });
    }
    ~job_harness() {
        platform::unregister_window(window);
        platform::install_gui_dispatcher(nullptr);
    }

    // A suspended worker reporting to this harness's window, freeing itself.
    c_qz_jtag_api* make_worker(const std::string& port_name, std::int32_t retry_count = 3) {
        auto* w = new c_qz_jtag_api(true);
        // The token dies with the worker's completion handler, that is when
        // the worker object is destroyed.
        gone_ = std::make_shared<std::atomic<bool>>(false);
        auto token = std::shared_ptr<void>(nullptr, [flag = gone_](void*) { flag->store(true); });
        w->OnTerminate = [this, token](platform::TThread* sender) {
            auto* api = static_cast<c_qz_jtag_api*>(sender);
            result.completed = true;
            result.user_stopped = api->user_stopped;
            result.found = api->found;
            result.port_name = api->port_name;
            result.device_name = api->device_name;
            result.func_name = api->func_name;
            if (on_complete) on_complete(api);
        };
        w->FreeOnTerminate = true;
        w->set_window(window);
        w->set_port_name(port_name.c_str());
        w->set_retry_count(retry_count);
        return w;
    }

    // Resumes the worker and pumps the GUI thread until its completion
    // handler has run and the worker has destroyed itself. false on timeout
    // (the worker is then left running).
    bool run(c_qz_jtag_api* worker,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
        result = job_results{};
        worker->Resume();
        return gui.pump_until([this] { return result.completed; }, timeout) && wait_gone(timeout);
    }

    // Waits until the last worker made here has been destroyed.
    bool wait_gone(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (gone_ && !gone_->load()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::string> texts(std::uint32_t kind) const {
        std::vector<std::string> out;
        for (const report& r : reports)
            if (r.kind == kind) out.push_back(r.text);
        return out;
    }
    std::vector<std::string> statuses() const { return texts(UI_STATUS); }
    std::vector<std::string> logs() const { return texts(UI_LOG); }
    std::vector<std::int32_t> values(std::uint32_t kind) const {
        std::vector<std::int32_t> out;
        for (const report& r : reports)
            if (r.kind == kind) out.push_back(r.value);
        return out;
    }
    std::string last_status() const {
        auto s = statuses();
        return s.empty() ? std::string() : s.back();
    }

    platform::queue_dispatcher gui;
    platform::window_handle window = 0;
    std::vector<report> reports;
    job_results result;
    // Called in the GUI thread for each report, after it is recorded; may
    // raise the worker's stop request through a pointer the test keeps.
    std::function<void(const report&)> on_report;
    std::function<void(c_qz_jtag_api*)> on_complete;

private:
    std::shared_ptr<std::atomic<bool>> gone_;

    void receive(const platform::copy_data_struct& d) {
        report r;
        r.cb_data = d.cbData;
        const auto* bytes = static_cast<const std::uint8_t*>(d.lpData);
        r.raw.assign(bytes, bytes + UI_MESSAGE_SIZE);
        const auto* m = static_cast<const ui_message*>(d.lpData);
        r.length = m->length;
        const std::optional<ui_report> decoded = decode_ui_message(d.lpData, d.cbData);
        if (decoded) {
            r.kind = decoded->kind;
            if (r.kind == UI_PROGRESS || r.kind == UI_PROGRESS_MAX)
                r.value = decoded->value;
            else
                r.text = decoded->text;
        }
        reports.push_back(r);
        if (on_report) on_report(reports.back());
    }
};

}  // namespace test_support
