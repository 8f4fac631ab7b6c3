// Runs a piece of worker code on a thread of its own while the test's thread
// acts as the GUI thread that takes the reports.
#pragma once

#include <atomic>
#include <chrono>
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

}  // namespace link_test
