// Time the main window takes per worker report (status, log line, progress)
// with an empty log and with 10^5 and 10^6 lines in it, through the real
// hand-over from a worker thread into the Qt event loop, offscreen.
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/report_records.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/application.h"
#include "ui/qt/main_view.h"
#include "ui/qt/qt_gui_dispatcher.h"

namespace {

constexpr int kReportsPerRun = 4000;

ui_message record(std::uint32_t kind, const std::string& text, std::int32_t value) {
    const bool isValue = kind == UI_PROGRESS || kind == UI_PROGRESS_MAX;
    return isValue ? test_support::value_record(kind, value) : test_support::text_record(kind, text);
}

// Runs body in a worker thread while the GUI thread runs its event loop.
void runWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(1);
    loop.exec();
    worker.join();
}

// Microseconds per empty call handed into the GUI thread and back.
double timeHandOver() {
    double perCallUs = 0;
    runWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReportsPerRun; ++i) platform::run_in_gui_thread([] {});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        perCallUs = std::chrono::duration<double, std::micro>(elapsed).count() / kReportsPerRun;
    });
    return perCallUs;
}

// Microseconds per report, sent from a worker thread as a job sends them.
// The main window as the program builds it, shown without its first
// activation's splash and search.
struct Window {
    Window()
        : viewOwner(app().frontEnd().create_view(ui_core::window_kind::main, core, nullptr)),
          view(static_cast<MainView&>(*viewOwner)) {
        core.attach(*viewOwner);
        core.FormCreate();
        core.FirstActivate = 0;
        view.show();
    }
    static TApplication& app() { return *static_cast<TApplication*>(qApp); }
    ui_core::TfrmMain core{app().frontEnd()};
    std::unique_ptr<ui_core::window_view> viewOwner;
    MainView& view;
};

double timeReports(Window& form, std::uint32_t kind) {
    double perReportUs = 0;
    runWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReportsPerRun; ++i) {
            const ui_message m = record(kind, "flash write block " + std::to_string(i), i % 1000);
            platform::send_copy_data(form.core.Handle(), test_support::copy_data_of(m));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        perReportUs = std::chrono::duration<double, std::micro>(elapsed).count() / kReportsPerRun;
    });
    return perReportUs;
}

void fillLog(Window& form, int lines) {
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * 40);
    for (int i = 0; i < lines; ++i) {
        if (i) text += QLatin1Char('\n');
        text += QStringLiteral("F:0000-%1 : 00 11 22 33 44 55 66 77")
                    .arg(i % 0xFFFF, 4, 16, QChar('0'));
    }
    form.view.ui.meLog->setPlainText(text);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);

    std::printf("main window, us per report (%d reports each, worker thread -> GUI thread)\n",
                kReportsPerRun);
    {
        // Warm-up: fonts, layouts and the first paint are not part of the figures.
        Window warm;
        for (std::uint32_t kind : {UI_STATUS, UI_LOG, UI_PROGRESS}) timeReports(warm, kind);
    }
    std::printf("hand-over alone: %.1f us per call\n", timeHandOver());
    std::printf("%-12s %10s %10s %10s\n", "log lines", "status", "log", "progress");
    double empty[3] = {0, 0, 0};
    for (int lines : {0, 100000, 1000000}) {
        Window form;
        form.view.ui.cgProcess->setMaxValue(1000);
        fillLog(form, lines);
        double figures[3];
        const std::uint32_t kinds[3] = {UI_STATUS, UI_LOG, UI_PROGRESS};
        for (int k = 0; k < 3; ++k) {
            figures[k] = timeReports(form, kinds[k]);
            if (lines == 0) empty[k] = figures[k];
        }
        std::printf("%-12d %10.1f %10.1f %10.1f", lines, figures[0], figures[1], figures[2]);
        if (lines > 0)
            std::printf("   (x%.2f, x%.2f, x%.2f of empty)", figures[0] / empty[0],
                        figures[1] / empty[1], figures[2] / empty[2]);
        std::printf("\n");
        std::fflush(stdout);
    }
    dispatcher->shut_down();
    return 0;
}
