// Time the main window takes per worker report (status, log line, progress)
// with an empty log and with 10^5 and 10^6 lines in it, through the real
// hand-over from a worker thread into the Qt event loop, on whatever
// platform QT_QPA_PLATFORM names (offscreen when unset). Each figure sends
// reports back to back for a second, so what the log's updates and their
// painting cost in that time falls on the figure.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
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
#include "ui/core/program.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/application.h"
#include "ui/qt/main_view.h"
#include "ui/qt/qt_gui_dispatcher.h"

namespace {

constexpr int kHandOvers = 4000;
constexpr auto kRunTime = std::chrono::seconds(1);
constexpr auto kSmokeRunTime = std::chrono::milliseconds(200);
constexpr int kMinReports = 20;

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

// Runs the event loop for that long.
void idle(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(time.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// Microseconds per empty call handed into the GUI thread and back.
double timeHandOver() {
    double perCallUs = 0;
    runWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kHandOvers; ++i) platform::run_in_gui_thread([] {});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        perCallUs = std::chrono::duration<double, std::micro>(elapsed).count() / kHandOvers;
    });
    return perCallUs;
}

// The main window as the program builds it, shown without its first
// activation's splash and search.
struct Window {
    Window() : run(app().frontEnd()), core(run.main()), view(static_cast<MainView&>(run.main_view())) {
        core.FirstActivate = 0;
        run.show();
    }
    static TApplication& app() { return *static_cast<TApplication*>(qApp); }
    ui_core::program run;
    ui_core::TfrmMain& core;
    MainView& view;
};

void sendReport(Window& form, std::uint32_t kind, int i) {
    const ui_message m = record(kind, "flash write block " + std::to_string(i), i % 1000);
    platform::send_copy_data(form.core.Handle(), test_support::copy_data_of(m));
}

// Microseconds per report, sent back to back from a worker thread for
// runTime (and at least kMinReports of them), as a job sends them.
double timeReports(Window& form, std::uint32_t kind, std::chrono::milliseconds runTime) {
    double perReportUs = 0;
    runWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        int count = 0;
        while (count < kMinReports || std::chrono::steady_clock::now() - start < runTime)
            sendReport(form, kind, count++);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        perReportUs = std::chrono::duration<double, std::micro>(elapsed).count() / count;
    });
    return perReportUs;
}

// The log filled at once, lines as a verify's mismatch lines look; then one
// line through the window, and time for the log to take it and be painted,
// as a log that grew through the window has had.
double fillLog(Window& form, int lines) {
    const auto start = std::chrono::steady_clock::now();
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * 80);
    for (int i = 0; i < lines; ++i) {
        if (i) text += QLatin1Char('\n');
        text += QStringLiteral("F:0000-%1 : 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF |0123456789abcdef")
                    .arg((i * 16) & 0xFFFF, 4, 16, QChar('0'));
    }
    form.view.ui.meLog->setPlainText(text);
    // Scrolled to its end, as a log that grew line by line is.
    form.view.ui.meLog->verticalScrollBar()->setValue(form.view.ui.meLog->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runWorker([&] { sendReport(form, UI_LOG, 0); });
    idle(std::chrono::milliseconds(500));
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::chrono::milliseconds runTime = smoke ? kSmokeRunTime : kRunTime;
    TApplication app(argc, argv);
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    const QByteArray platformName = QGuiApplication::platformName().toLatin1();

    std::printf("Qt main window (%s), us per report (back to back for %lld ms each, worker thread -> GUI thread)\n",
                platformName.constData(), static_cast<long long>(runTime.count()));
    {
        // Warm-up: fonts, layouts and the first paint are not part of the figures.
        Window warm;
        for (std::uint32_t kind : {UI_STATUS, UI_LOG, UI_PROGRESS}) timeReports(warm, kind, runTime / 4);
    }
    std::printf("hand-over alone: %.1f us per call\n", timeHandOver());
    std::printf("%-12s %10s %10s %10s\n", "log lines", "status", "log", "progress");
    const std::uint32_t kinds[3] = {UI_STATUS, UI_LOG, UI_PROGRESS};
    const char* names[3] = {"status", "log", "progress"};
    double empty[3] = {0, 0, 0};
    double worstRatio = 0, worstRatio1e6 = 0;
    const std::vector<int> sizes = smoke ? std::vector<int>{0, 100000} : std::vector<int>{0, 100000, 1000000};
    for (int lines : sizes) {
        Window form;
        form.view.ui.cgProcess->setMaxValue(1000);
        const double fillSeconds = fillLog(form, lines);
        double figures[3];
        for (int k = 0; k < 3; ++k) {
            figures[k] = timeReports(form, kinds[k], runTime);
            if (lines == 0) empty[k] = figures[k];
        }
        std::printf("%-12d %10.1f %10.1f %10.1f", lines, figures[0], figures[1], figures[2]);
        if (lines > 0) {
            std::printf("   (x%.2f, x%.2f, x%.2f of empty; filled in %.1f s)", figures[0] / empty[0],
                        figures[1] / empty[1], figures[2] / empty[2], fillSeconds);
            double& worst = lines > 100000 ? worstRatio1e6 : worstRatio;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, figures[k] / empty[k]);
        }
        std::printf("\n");
        for (int k = 0; k < 3; ++k)
            std::printf("qt_report_%s_us_%s_%d=%.1f\n", platformName.constData(), names[k], lines, figures[k]);
    }
    std::printf("qt_report_%s_worst_ratio=%.2f (10^5 lines over empty; goal: at most 2.00)\n",
                platformName.constData(), worstRatio);
    if (!smoke)
        std::printf("qt_report_%s_worst_ratio_1e6=%.2f (10^6 lines over empty)\n", platformName.constData(),
                    worstRatio1e6);
    dispatcher->shut_down();
    return 0;
}
