// Runs a piece of worker code on a thread of its own while the test's thread
// acts as the GUI thread that takes the reports.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "tests/support/job_harness.h"

namespace link_test {

// Returns f's result; the pump ends when f has returned.
template <class F>
auto run_off_gui(test_support::job_harness& h, F f) -> decltype(f()) {
    decltype(f()) result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = f();
        done = true;
    });
    while (!h.gui.pump_until([&] { return done.load(); }, std::chrono::seconds(1))) {
    }
    worker.join();
    return result;
}

// A worker that frees itself still leaves the dispatcher's wait after its
// completion handler has run; a harness must outlive that. The future is
// ready once the worker object is destroyed (its completion handler with it).
inline std::future<void> watch_gone(c_qz_jtag_api* worker) {
    struct token {
        std::promise<void> gone;
        ~token() { gone.set_value(); }
    };
    auto t = std::make_shared<token>();
    std::future<void> gone = t->gone.get_future();
    worker->OnTerminate = [inner = worker->OnTerminate, t](platform::TThread* sender) {
        if (inner) inner(sender);
    };
    return gone;
}

}  // namespace link_test
