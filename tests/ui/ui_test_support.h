// What the window tests share: the application with its GUI dispatcher, a
// recorder for message boxes, a private program folder, reports, the
// simulated adapter, the main window as the program builds it, its log's
// mismatch lines, the module dialog's view, and driving modal dialogs
// without blocking.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/window.h"
#include "tests/support/report_records.h"
#include "tools/adapter_sim.h"
#include "ui/core/main_window.h"
#include "ui/core/module_update.h"
#include "ui/core/program.h"
#include "ui/core/splash.h"
#include "ui/qt/application.h"
#include "ui/qt/desktop_services.h"
#include "ui/qt/main_view.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/module_update_view.h"
#include "ui/qt/qt_gui_dispatcher.h"
#include "ui/qt/splash_view.h"

namespace uitest {

struct Message {
    MessageKind kind;
    QString title;
    QString text;
};

// Records every message box instead of showing it.
class MessageRecorder {
public:
    MessageRecorder() {
        setMessageHandler([this](MessageKind kind, const QString& title, const QString& text) {
            messages.push_back({kind, title, text});
        });
    }
    ~MessageRecorder() { setMessageHandler({}); }
    QStringList texts() const {
        QStringList out;
        for (const Message& m : messages) out << m.text;
        return out;
    }
    std::vector<Message> messages;
};

// A fresh program folder for one test.
class AppFolder {
public:
    AppFolder() { setProgramFolderForTests(dir.path()); }
    ~AppFolder() { setProgramFolderForTests(QString()); }
    QString path(const QString& name = QString()) const { return dir.path() + '/' + name; }
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

// The test's own port list in place of the machine's.
class PortList {
public:
    explicit PortList(std::vector<std::string> names) {
        setPortSource([names] { return names; });
    }
    ~PortList() { setPortSource({}); }
};

using test_support::text_record;
using test_support::value_record;

// Sends a report to a window the way a worker does (from the GUI thread
// here, so the dispatcher runs it directly).
inline bool send(platform::window_handle window, const ui_message& record) {
    return platform::send_copy_data(window, test_support::copy_data_of(record));
}

// A simulated adapter on a pseudo-terminal, started.
inline std::unique_ptr<sim::adapter_sim> startSim(sim::sim_config config = {}) {
    auto adapter = std::make_unique<sim::adapter_sim>(config);
    if (!adapter->start()) return nullptr;
    return adapter;
}

// Runs f once the next modal loop has started, so a test can answer a
// modal dialog that is about to open. A dialog that f leaves open is
// rejected after a while, so a failing test fails instead of hanging.
inline void whenModal(std::function<void(QWidget* modal)> f, int timeout_ms = 20000) {
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, f, started, timeout_ms] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && started->elapsed() < timeout_ms) return;
        timer->stop();
        timer->deleteLater();
        f(modal);
        QPointer<QDialog> left(qobject_cast<QDialog*>(modal));
        if (left) {
            QTimer::singleShot(5000, [left] {
                if (left && left->isVisible()) {
                    qWarning("a modal dialog was left open; rejecting it");
                    left->done(QDialog::Rejected);
                }
            });
        }
    });
    timer->start();
}

// Calls f every few milliseconds, in whatever event loop runs (modal ones
// included), until it is destroyed.
class Watch {
public:
    explicit Watch(std::function<void()> f) {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, f);
        timer.start();
    }
    QTimer timer;
};

// Runs a real event loop until pred() holds or the time is up; unlike
// QTest::qWaitFor it does not sleep between passes, so a worker's reports
// are handled as fast as the program handles them.
inline bool waitUntil(const std::function<bool()>& pred, int timeout_ms) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred()) loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(timeout_ms);
    loop.exec();
    return pred();
}

// The program's set-up for a test binary: offscreen, our application
// object, the Qt dispatcher installed for the whole run.
template <typename TestClass>
int runUiTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    auto* dispatcher = new QtGuiDispatcher;
    platform::install_gui_dispatcher(dispatcher);
    TestClass tests;
    const int failed = QTest::qExec(&tests, argc, argv);
    dispatcher->shut_down();
    return failed;
}


// Image bytes that differ from block to block and page to page.
inline QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// Frames of the simulator's trace that are the command `word`.
inline int framesStartingWith(const std::vector<std::string>& trace, const std::string& word) {
    int count = 0;
    for (const std::string& frame : trace)
        if (frame.rfind(word + " ", 0) == 0 || frame == word) ++count;
    return count;
}

// The program's front end, owned by the application object.
inline ui_core::front_end& frontEnd() { return static_cast<TApplication*>(qApp)->frontEnd(); }

// The main window as the program builds it, with the hidden splash over
// it: their cores on their Qt views, created (config.ini read from the
// program folder at this moment).
class MainWindow {
public:
    MainWindow()
        : run(frontEnd()),
          core(run.main()),
          view(static_cast<MainView&>(run.main_view())),
          ui(view.ui),
          splash(&run.splash()),
          splashView(static_cast<SplashView*>(&run.splash_view())) {}
    // Shown without the first activation's splash and search.
    void showQuietly() {
        core.FirstActivate = 0;
        view.show();
    }
    // The device fields as a search that found an adapter on port fills them.
    void found(const QString& port, const QString& device = "VO-DIZI-DED",
               const QString& func = "JTAG FLASH WRITER") {
        ui.edDeviceName->setText(device);
        ui.edDevFunc->setText(func);
        ui.edPortName->setText(port);
    }
    bool waitIdle(int timeout_ms = 20000) {
        return waitUntil([this] { return core.JtagApi == nullptr; }, timeout_ms);
    }
    QStringList logLines() const { return ui.meLog->toPlainText().split('\n'); }

    ui_core::program run;
    ui_core::TfrmMain& core;
    MainView& view;
    Ui::TfrmMain& ui;
    ui_core::TfrmSplash* splash;
    SplashView* splashView;
};

// The verify's mismatch lines ("F:" and "I:") in the log, from line fromLine on.
inline QStringList mismatchLines(MainWindow& w, int fromLine) {
    QStringList out;
    const QStringList lines = w.logLines();
    for (int i = fromLine; i < lines.size(); ++i)
        if (lines[i].startsWith("F:") || lines[i].startsWith("I:")) out << lines[i];
    return out;
}

// The module dialog's Qt view while one exists, else nullptr.
inline ModuleUpdateView* moduleView() {
    ui_core::TfrmModuleUpdate* dialog = ui_core::frmModuleUpdate;
    return dialog != nullptr ? dynamic_cast<ModuleUpdateView*>(dialog->View()) : nullptr;
}

constexpr int kJobTimeoutMs = 20000;

// What a test of the main window and its dialogs starts from: a fresh
// program folder, recorded boxes, a simulated adapter (unless none is asked
// for) that is the only port listed, and the main window.
struct Desk {
    explicit Desk(bool withAdapter = true, sim::sim_config config = {})
        : adapter(withAdapter ? startSim(config) : nullptr),
          ports(adapter ? std::vector<std::string>{adapter->slave_path()} : std::vector<std::string>{}) {}
    // The device fields as a search that found the adapter fills them.
    void found() {
        if (adapter) form.found(QString::fromStdString(adapter->slave_path()));
    }
    // A module of that name in the module folder.
    void module(const QString& name, const QByteArray& image) {
        folder.write("vozuzize/" + name + "/module.info", "module " + name.toUtf8() + "\n");
        folder.write("vozuzize/" + name + "/module.bin", image);
    }
    // A link in the program folder named `name` to a simulated adapter's port.
    QString link(const QString& name, const sim::adapter_sim& other) const {
        const QString path = folder.path(name);
        QFile::link(QString::fromStdString(other.slave_path()), path);
        return path;
    }
    AppFolder folder;
    MessageRecorder boxes;
    std::unique_ptr<sim::adapter_sim> adapter;
    PortList ports;
    MainWindow form;
};

}  // namespace uitest
