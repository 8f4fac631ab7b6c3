// Time per worker report of the Windows main window's report path with
// 0, 10^4 and 10^5 lines in the log, under real WM_COPYDATA from a worker
// thread. It drives win32ui::append_log_line, the one append path of the
// log, and the gauge, through a stand-in of the main window's report
// handler (status: state line and log line; log line; progress), with the
// log edit at the main window's size and font.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "adapter/ui_report.h"
#include "tests/support/report_records.h"
#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/log_edit.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

constexpr int kReportsPerRun = 500;

struct main_stand_in {
    HWND window = nullptr;
    HWND state = nullptr;
    HWND log = nullptr;
    HWND gauge = nullptr;
};

LRESULT CALLBACK stand_in_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<main_stand_in*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_COPYDATA && self != nullptr) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        const auto report = decode_ui_message(cds->lpData, cds->cbData);
        if (report) {
            switch (report->kind) {
            case UI_STATUS:
                SetWindowTextW(self->state, win32ui::to_utf16(report->text).c_str());
                win32ui::append_log_line(self->log, report->text);
                break;
            case UI_LOG:
                win32ui::append_log_line(self->log, report->text);
                break;
            case UI_PROGRESS:
                win32ui::gauge_set_progress(self->gauge, report->value);
                break;
            default:
                break;
            }
        }
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void make_window(main_stand_in& w) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = stand_in_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"zazuzad.bench_main";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    w.window = CreateWindowExW(0, L"zazuzad.bench_main", L"ZAZUZAD V1.0", WS_OVERLAPPEDWINDOW, 0, 0, 656,
                               525, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(w.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
    w.state = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_READONLY | WS_BORDER, 73, 164,
                              469, 18, w.window, nullptr, GetModuleHandleW(nullptr), nullptr);
    w.gauge = win32ui::create_gauge(w.window, 73, 184, 469, 25, 10);
    w.log = win32ui::create_log_edit(w.window, 6, 224, 633, 257, 11);
    for (HWND control : {w.state, w.gauge})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(win32ui::form_font(12)), FALSE);
    SendMessageW(w.log, WM_SETFONT, reinterpret_cast<WPARAM>(win32ui::log_font(12)), FALSE);
    win32ui::gauge_set_max(w.gauge, 1000);
    ShowWindow(w.window, SW_SHOW);
    UpdateWindow(w.window);
}

// Runs body in a worker thread while this thread handles messages.
void run_worker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    win32ui::pump_messages_until([&] { return done.load(); }, std::chrono::minutes(10));
    worker.join();
}

double time_reports(const main_stand_in& w, std::uint32_t kind, int count) {
    double per_report_us = 0;
    const auto handle = reinterpret_cast<platform::window_handle>(w.window);
    run_worker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const ui_message m = kind == UI_PROGRESS
                                     ? test_support::value_record(kind, i % 1000)
                                     : test_support::text_record(kind, "flash write block " + std::to_string(i));
            platform::send_copy_data(handle, test_support::copy_data_of(m));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        per_report_us = std::chrono::duration<double, std::micro>(elapsed).count() / count;
    });
    return per_report_us;
}

// The log filled at once, lines as a verify's mismatch lines look.
void fill_log(const main_stand_in& w, int lines) {
    std::wstring text;
    text.reserve(static_cast<std::size_t>(lines) * 42);
    wchar_t line[64];
    for (int i = 0; i < lines; ++i) {
        if (i) text += L"\r\n";
        wsprintfW(line, L"F:0000-%04X : 00 11 22 33 44 55 66 77", i % 0xFFFF);
        text += line;
    }
    SetWindowTextW(w.log, text.c_str());
    win32ui::pump_messages_until([] { return false; }, std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    const int reports = smoke ? 100 : kReportsPerRun;
    win32ui::win32_dispatcher gui;
    platform::install_gui_dispatcher(&gui);

    std::printf("Windows main window, us per report (%d reports each, worker thread -> GUI thread,"
                " WM_COPYDATA)\n", reports);
    {
        main_stand_in warm;
        make_window(warm);
        for (std::uint32_t kind : {UI_STATUS, UI_LOG, UI_PROGRESS}) time_reports(warm, kind, reports);
        DestroyWindow(warm.window);
    }
    std::printf("%-12s %10s %10s %10s\n", "log lines", "status", "log", "progress");
    const std::uint32_t kinds[3] = {UI_STATUS, UI_LOG, UI_PROGRESS};
    const char* names[3] = {"status", "log", "progress"};
    double empty[3] = {0, 0, 0};
    double worst_ratio = 0;
    for (int lines : {0, 10000, 100000}) {
        main_stand_in w;
        make_window(w);
        fill_log(w, lines);
        double figures[3];
        for (int k = 0; k < 3; ++k) {
            figures[k] = time_reports(w, kinds[k], reports);
            if (lines == 0) empty[k] = figures[k];
        }
        std::printf("%-12d %10.1f %10.1f %10.1f", lines, figures[0], figures[1], figures[2]);
        if (lines > 0) {
            std::printf("   (x%.2f, x%.2f, x%.2f of empty)", figures[0] / empty[0], figures[1] / empty[1],
                        figures[2] / empty[2]);
            for (int k = 0; k < 3; ++k)
                if (figures[k] / empty[k] > worst_ratio) worst_ratio = figures[k] / empty[k];
        }
        std::printf("\n");
        std::fflush(stdout);
        for (int k = 0; k < 3; ++k) std::printf("win32_report_us_%s_%d=%.1f\n", names[k], lines, figures[k]);
        DestroyWindow(w.window);
    }
    std::printf("win32_report_worst_ratio=%.2f (goal: at most 2.00)\n", worst_ratio);
    platform::install_gui_dispatcher(nullptr);
    gui.shut_down();
    return 0;
}
