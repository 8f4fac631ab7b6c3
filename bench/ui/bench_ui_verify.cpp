// A verify of the matching image A against a verify of image B, which
// differs in every 16-byte piece, through the Qt main window as the program
// builds it, against the simulated adapter paced at a baud rate, its flash
// holding A: what a wrong image's mismatch lines cost the job. Each figure
// is printed as soon as it is measured.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/verify_images.h"
#include "tools/adapter_sim.h"
#include "ui/core/program.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/application.h"
#include "ui/qt/main_view.h"
#include "ui/qt/qt_gui_dispatcher.h"

namespace {

constexpr auto kJobTimeout = std::chrono::minutes(10);
// How often the bench looks whether the job has ended: coarse enough to
// leave the GUI thread to the job, fine enough for jobs of seconds.
constexpr int kPollMs = 5;

struct verify_case {
    std::size_t size;
    int baud;
    double goal;
};
const std::vector<verify_case> kFullCases = {{64 * 1024, 115200, 1.05}, {1024 * 1024, 921600, 1.10}};
const std::vector<verify_case> kSmokeCases = {{4 * 1024, 115200, 1.05}, {16 * 1024, 921600, 1.10}};

// The main window as the program builds it, shown without its first
// activation's splash and search, its device fields filled as a search
// that found the adapter on port fills them.
struct Window {
    explicit Window(const std::string& port)
        : run(app().frontEnd()), core(run.main()), view(static_cast<MainView&>(run.main_view())) {
        core.FirstActivate = 0;
        run.show();
        view.ui.edDeviceName->setText(QStringLiteral("VO-DIZI-DED"));
        view.ui.edDevFunc->setText(QStringLiteral("JTAG FLASH WRITER"));
        view.ui.edPortName->setText(QString::fromStdString(port));
    }
    static TApplication& app() { return *static_cast<TApplication*>(qApp); }
    ui_core::program run;
    ui_core::TfrmMain& core;
    MainView& view;
};

bool write_file(const QString& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct outcome {
    bool ended = false;
    double seconds = 0;
    QString state;
    std::int64_t mismatch_lines = 0;
};

// Clicks verify with the image at path and runs the event loop until the
// job's completion has run.
outcome verify(Window& w, const QString& path) {
    w.view.ui.edImageName->setText(path);
    const int from = w.view.ui.meLog->blockCount();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (w.core.JtagApi == nullptr) loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    w.view.ui.btnVerifyFlash->click();
    poll.start(kPollMs);
    deadline.start(static_cast<int>(std::chrono::milliseconds(kJobTimeout).count()));
    if (w.core.JtagApi != nullptr) loop.exec();
    outcome out;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.ended = w.core.JtagApi == nullptr;
    out.state = w.view.ui.edCurrentState->text();
    for (QTextBlock b = w.view.ui.meLog->document()->findBlockByNumber(from); b.isValid(); b = b.next())
        if (b.text().startsWith(QLatin1String("F:")) || b.text().startsWith(QLatin1String("I:")))
            ++out.mismatch_lines;
    return out;
}

bool ended_well(const outcome& r, std::int64_t lines, const char* image) {
    if (!r.ended) {
        std::fprintf(stderr, "bench_ui_verify: the verify of %s did not end\n", image);
        return false;
    }
    if (r.state != QLatin1String("flash verify end") || r.mismatch_lines != lines) {
        std::fprintf(stderr, "bench_ui_verify: the verify of %s ended with \"%s\" and %lld mismatch lines (%lld expected)\n",
                     image, qPrintable(r.state), static_cast<long long>(r.mismatch_lines),
                     static_cast<long long>(lines));
        return false;
    }
    return true;
}

bool run_case(const verify_case& c, const QTemporaryDir& dir) {
    std::printf("verify at %d baud, %zu-byte image, flash holding A (%lld mismatch lines for B)\n", c.baud, c.size,
                static_cast<long long>(bench_support::mismatch_lines_of(c.size)));
    sim::sim_config config;
    config.baud = c.baud;
    config.keep_trace = false;
    if (c.size > static_cast<std::size_t>(config.flash_size)) config.flash_size = static_cast<std::int32_t>(c.size);
    sim::adapter_sim adapter(config);
    if (!adapter.start()) {
        std::fprintf(stderr, "bench_ui_verify: the simulator did not start\n");
        return false;
    }
    const std::vector<std::uint8_t> a = bench_support::image_a(c.size);
    adapter.set_flash(a);
    const QString pathA = dir.filePath(QStringLiteral("a-%1.bin").arg(c.size));
    const QString pathB = dir.filePath(QStringLiteral("b-%1.bin").arg(c.size));
    if (!write_file(pathA, a) || !write_file(pathB, bench_support::every_byte_inverted(a))) {
        std::fprintf(stderr, "bench_ui_verify: cannot write the images\n");
        return false;
    }
    Window w(adapter.slave_path());
    const outcome ra = verify(w, pathA);
    if (!ended_well(ra, 0, "A")) return false;
    std::printf("  verify of A %8.3f s\n", ra.seconds);
    const outcome rb = verify(w, pathB);
    if (!ended_well(rb, bench_support::mismatch_lines_of(c.size), "B")) return false;
    const double ratio = rb.seconds / ra.seconds;
    std::printf("  verify of B %8.3f s, B / A %.3f (goal <= %.2f)\n", rb.seconds, ratio, c.goal);
    std::printf("qt_verify_%s_%zu_%d_b_over_a=%.3f\n", qPrintable(QGuiApplication::platformName()), c.size, c.baud,
                ratio);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run cut short still shows what it has measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "usage: %s [--smoke]\n", argv[0]);
            return 2;
        }
    }
    TApplication app(argc, argv);
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    std::printf("Qt main window (%s), verify of A against a verify of B\n",
                qPrintable(QGuiApplication::platformName()));
    if (smoke) std::printf("smoke run: small images, figures not comparable with a full run\n");
    QTemporaryDir dir;
    bool ok = dir.isValid();
    for (const verify_case& c : smoke ? kSmokeCases : kFullCases) ok = ok && run_case(c, dir);
    dispatcher->shut_down();
    return ok ? 0 : 1;
}
