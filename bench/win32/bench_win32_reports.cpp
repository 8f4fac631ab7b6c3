// Time per worker report of the Windows main window with 0, 10^4, 10^5 and
// 10^6 lines in its log, under real WM_COPYDATA from a worker thread: the
// main window's core (ui_core::TfrmMain::ProcessCopyData, AddLog) on its
// Win32 form (win32ui::form_view of window_kind::main and its meLog, a
// multi-line edit). Each figure sends
// reports back to back for a second, so what the log's updates cost in
// that time falls on the figure.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "adapter/ui_report.h"
#include "ui/core/main_window.h"
#include "ui/core/program.h"
#include "tests/support/report_records.h"
#include "ui/core/view.h"
#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using ui_core::control;

constexpr auto kRunTime = std::chrono::seconds(1);
constexpr auto kSmokeRunTime = std::chrono::milliseconds(200);
constexpr int kMinReports = 20;

// The main window as the program builds it, shown without its first
// activation (no splash, no search).
struct main_window {
    explicit main_window(ui_core::front_end& fe)
        : run(fe), core(run.main()), view(static_cast<win32ui::form_view&>(run.main_view())) {
        view.set_gauge_max(control::cgProcess, 1000);
        core.FirstActivate = 0;
        run.show();
    }
    ui_core::program run;
    ui_core::TfrmMain& core;
    win32ui::form_view& view;
};

// Runs body in a worker thread while this thread handles messages.
void run_worker(const std::function<void()>& body) {
    // Atomic because the worker sets it while the GUI thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    // A WM_COPYDATA sent from another thread is delivered only while this thread handles messages,
    // so joining without pumping would leave both threads waiting.
    win32ui::pump_messages_until([&] { return done.load(); }, std::chrono::minutes(10));
    worker.join();
}

void send_report(platform::window_handle handle, std::uint32_t kind, int i) {
    const ui_message m = kind == UI_PROGRESS
                             ? test_support::value_record(kind, i % 1000)
                             : test_support::text_record(kind, "flash write block " + std::to_string(i));
    platform::send_copy_data(handle, test_support::copy_data_of(m));
}

// Microseconds per report, sent back to back from a worker thread for
// run_time (and at least kMinReports of them).
double time_reports(const main_window& w, std::uint32_t kind, std::chrono::milliseconds run_time) {
    double per_report_us = 0;
    const platform::window_handle handle = w.view.handle();
    run_worker([&] {
        const auto start = std::chrono::steady_clock::now();
        int count = 0;
        while (count < kMinReports || std::chrono::steady_clock::now() - start < run_time) send_report(handle, kind, count++);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        per_report_us = std::chrono::duration<double, std::micro>(elapsed).count() / count;
    });
    return per_report_us;
}

// Microseconds per report to a window that does nothing with it: what the
// hand-over alone costs, under every report of a job.
double time_hand_over(std::chrono::milliseconds run_time) {
    const platform::window_handle idle = platform::register_window([](const platform::copy_data_struct&) {});
    double per_report_us = 0;
    run_worker([&] {
        const auto start = std::chrono::steady_clock::now();
        int count = 0;
        while (count < kMinReports || std::chrono::steady_clock::now() - start < run_time) send_report(idle, UI_PROGRESS, count++);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        per_report_us = std::chrono::duration<double, std::micro>(elapsed).count() / count;
    });
    platform::unregister_window(idle);
    return per_report_us;
}

// The log filled at once, lines as a verify's mismatch lines look; then one
// line through the window, and time for the log to take it, as a log that
// grew through the window has had.
double fill_log(const main_window& w, int lines) {
    const auto start = std::chrono::steady_clock::now();
    std::wstring text;
    text.reserve(static_cast<std::size_t>(lines) * 81);
    wchar_t line[96];
    for (int i = 0; i < lines; ++i) {
        if (i) text += L"\r\n";
        wsprintfW(line, L"F:0000-%04X : 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF |0123456789abcdef",
                  (i * 16) & 0xFFFF);
        text += line;
    }
    SetWindowTextW(w.view.control_window(control::meLog), text.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run_worker([&] { send_report(w.view.handle(), UI_LOG, 0); });
    win32ui::pump_messages_until([] { return false; }, std::chrono::milliseconds(500));
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    const std::chrono::milliseconds run_time = smoke ? kSmokeRunTime : kRunTime;
    win32ui::win32_dispatcher gui;
    platform::install_gui_dispatcher(&gui);

    std::printf("Windows main window, us per report (back to back for %lld ms each, worker thread -> GUI thread,"
                " WM_COPYDATA)\n", static_cast<long long>(run_time.count()));
    std::fflush(stdout);
    win32ui::win32_front_end fe;
    {
        main_window warm(fe);
        for (std::uint32_t kind : {UI_STATUS, UI_LOG, UI_PROGRESS}) time_reports(warm, kind, run_time / 4);
    }
    const double hand_over_us = time_hand_over(run_time);
    std::printf("hand-over alone (WM_COPYDATA to a window that does nothing): %.1f us per report\n", hand_over_us);
    std::printf("win32_report_us_hand_over=%.1f\n", hand_over_us);
    std::printf("%-12s %10s %10s %10s\n", "log lines", "status", "log", "progress");
    const std::uint32_t kinds[3] = {UI_STATUS, UI_LOG, UI_PROGRESS};
    const char* names[3] = {"status", "log", "progress"};
    double empty[3] = {0, 0, 0};
    double worst_ratio = 0, worst_ratio_1e6 = 0;
    const std::vector<int> sizes = smoke ? std::vector<int>{0, 10000, 100000} : std::vector<int>{0, 10000, 100000, 1000000};
    for (int lines : sizes) {
        main_window w(fe);
        const double fill_s = fill_log(w, lines);
        double figures[3];
        for (int k = 0; k < 3; ++k) {
            figures[k] = time_reports(w, kinds[k], run_time);
            if (lines == 0) empty[k] = figures[k];
        }
        std::printf("%-12d %10.1f %10.1f %10.1f", lines, figures[0], figures[1], figures[2]);
        if (lines > 0) {
            std::printf("   (x%.2f, x%.2f, x%.2f of empty; filled in %.1f s)", figures[0] / empty[0],
                        figures[1] / empty[1], figures[2] / empty[2], fill_s);
            double& worst = lines > 100000 ? worst_ratio_1e6 : worst_ratio;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, figures[k] / empty[k]);
        }
        std::printf("\n");
        for (int k = 0; k < 3; ++k) std::printf("win32_report_us_%s_%d=%.1f\n", names[k], lines, figures[k]);
        std::fflush(stdout);
    }
    std::printf("win32_report_worst_ratio=%.2f (up to 10^5 lines over empty; goal: at most 2.00)\n", worst_ratio);
    if (!smoke) std::printf("win32_report_worst_ratio_1e6=%.2f (10^6 lines over empty)\n", worst_ratio_1e6);
    std::fflush(stdout);
    platform::install_gui_dispatcher(nullptr);
    gui.shut_down();
    return 0;
}
