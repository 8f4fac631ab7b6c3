// The adapter search through the Qt windows: the main window's search
// command, the dialog's widgets, its close box and Escape, with real search
// workers against simulated adapters on pseudo-terminals.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "tests/ui/ui_test_support.h"
#include "ui/core/search_device.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/search_device_view.h"

using namespace uitest;

namespace {

// One state of the dialog as the user sees it: the label, the gauge's position and its maximum.
struct Seen {
    QString label;
    int progress;
    int max;
    // Used to drop repeats while recording and by std::find afterwards.
    bool operator==(const Seen& o) const {
        return label == o.label && progress == o.progress && max == o.max;
    }
};

// Calls f every few milliseconds while a search dialog exists, with its
// core and its Qt view.
class DialogWatch {
public:
    using Step = std::function<void(ui_core::TfrmSearchDevice*, SearchDeviceView*)>;
    // The step is copied into the lambda, since the parameter is gone once the constructor
    // returns. The timer fires only while events are processed, which the search does as it waits,
    // so a step runs in the middle of btnSearchDeviceClick.
    explicit DialogWatch(Step f) {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [f] {
            ui_core::TfrmSearchDevice* dialog = ui_core::frmSearchDevice;
            // No dialog exists before and after a search; such ticks are passed over, and a step
            // gets two valid pointers.
            if (dialog == nullptr) return;
            if (auto* view = dynamic_cast<SearchDeviceView*>(dialog->View())) f(dialog, view);
        });
        timer.start();
    }
    // The connection has no other owner: it ends when this member is destroyed with the watch.
    QTimer timer;
};


sim::sim_config silentConfig() {
    sim::sim_config c;
    c.silent = true;
    return c;
}

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void adapterOnSecondOfThreePorts();
    void noPorts();
    void stopWhileAdapterIsFound();
    void closeBoxActsAsStop();
    void closeBoxWithoutProbeEndsAtOnce();
    void escapeActsAsStop();
};

void TestSearch::adapterOnSecondOfThreePorts() {
    Desk rig(false);
    // Old results in all three fields, so the values checked later must come from this search.
    rig.form.found("stale port", "stale device", "stale func");
    auto first = startSim(silentConfig());
    auto second = startSim();
    auto third = startSim();
    QVERIFY(first && second && third);
    // The mixed case is deliberate: the ports are handed over as c, a, B and must be tried as a,
    // B, c. An order by character code would put B first.
    const QString a = rig.link("a-port", *first);
    const QString b = rig.link("B-port", *second);
    const QString c = rig.link("c-port", *third);
    PortList ports({c.toStdString(), a.toStdString(), b.toStdString()});
    std::vector<Seen> seen;
    QString nestedFunc;
    DialogWatch watch([&](ui_core::TfrmSearchDevice*, SearchDeviceView* view) {
        const Seen now{view->ui.lbMsg->text(), view->ui.cgProcess->Progress(),
                       view->ui.cgProcess->MaxValue()};
        // The timer ticks far more often than the dialog changes, so only a state that differs
        // from the last one is kept.
        if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
        // Done once, on the first tick with a dialog. A nested search that really started would
        // clear the marker, as noPorts shows for an old value.
        if (nestedFunc.isEmpty()) {
            // The search command while a dialog exists does nothing at all.
            rig.form.ui.edDevFunc->setText("marker");
            rig.form.core.btnSearchDeviceClick();
            nestedFunc = rig.form.ui.edDevFunc->text();
        }
    });
    rig.form.core.btnSearchDeviceClick();
    QVERIFY(ui_core::frmSearchDevice == nullptr);
    QCOMPARE(nestedFunc, QString("marker"));
    QCOMPARE(rig.form.ui.edPortName->text(), b);
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString::fromStdString(sim::sim_config{}.model));
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString::fromStdString(sim::sim_config{}.func));
    QVERIFY(!first->trace().empty());
    // The search ends with the adapter on the second port, so the third must not receive anything.
    QVERIFY(third->trace().empty());
    // The gauge counts finished ports: 0 of 3 while the first is probed, 1 of 3 during the second.
    const Seen probingSecond{"탐색 포트 : " + b, 1, 3};
    QVERIFY(std::find(seen.begin(), seen.end(), Seen{"탐색 포트 : " + a, 0, 3}) != seen.end());
    QVERIFY(std::find(seen.begin(), seen.end(), probingSecond) != seen.end());
    const QStringList lines = rig.form.logLines();
    QCOMPARE(lines.last(), QString("qz-jtag ready"));
    QVERIFY(lines.contains("found qz-jtag " + b + " (qzload state)"));
    QVERIFY(rig.boxes.messages.empty());
}

void TestSearch::noPorts() {
    Desk rig(false);
    rig.form.found("stale port", "stale device", "stale func");
    PortList ports({});
    // With no port to try, the search still clears the old fields and closes with its usual line.
    rig.form.core.btnSearchDeviceClick();
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString());
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString());
    QCOMPARE(rig.form.logLines(), QStringList{"qz-jtag ready"});
    QVERIFY(rig.boxes.messages.empty());
}

void TestSearch::stopWhileAdapterIsFound() {
    Desk rig(false);
    rig.form.found("stale port", "stale device", "stale func");
    sim::sim_config slow;
    // The delay leaves time between the report of the find and the end of the probe, and the stop
    // has to land there.
    slow.slow_ms = 40;
    auto adapter = startSim(slow);
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    bool stopped = false;
    DialogWatch watch([&](ui_core::TfrmSearchDevice*, SearchDeviceView* view) {
        // The state line shows the status at once; the log follows later.
        if (!stopped && rig.form.ui.edCurrentState->text().startsWith("found qz-jtag")) {
            QTest::mouseClick(view->ui.btnStop, Qt::LeftButton);
            stopped = true;
        }
    });
    rig.form.core.btnSearchDeviceClick();
    QVERIFY(stopped);
    // A stop wins over a find that was already reported: the fields stay empty.
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString());
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString());
    QCOMPARE(rig.form.logLines().last(), QString("qz-jtag ready"));
}

void TestSearch::closeBoxActsAsStop() {
    Desk rig(false);
    rig.form.found("stale port", "stale device", "stale func");
    sim::sim_config slow;
    slow.slow_ms = 40;
    auto adapter = startSim(slow);
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    bool closed = false, stayedOpen = false;
    DialogWatch watch([&](ui_core::TfrmSearchDevice* dialog, SearchDeviceView* view) {
        // JtagApi is set while a probe is running, which is the case under test; closed limits the
        // attempt to one.
        if (!closed && dialog->JtagApi != nullptr) {
            closed = true;
            view->QWidget::close();
            // Still up: it ends through the probe's completion.
            stayedOpen = view->isVisible() && dialog->JtagApi != nullptr;
        }
    });
    // Returns once the probe has finished, although the dialog was told to close long before.
    rig.form.core.btnSearchDeviceClick();
    QVERIFY(closed);
    QVERIFY(stayedOpen);
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(rig.form.logLines().last(), QString("qz-jtag ready"));
}

void TestSearch::closeBoxWithoutProbeEndsAtOnce() {
    Desk rig(false);
    rig.form.found("stale port", "stale device", "stale func");
    auto adapter = startSim();
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    DialogWatch watch([&](ui_core::TfrmSearchDevice* dialog, SearchDeviceView* view) {
        // Closes the dialog while FirstTick is still 1, before a probe has begun, so no worker has
        // to be waited for.
        if (dialog->FirstTick == 1) view->QWidget::close();
    });
    rig.form.core.btnSearchDeviceClick();
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    // An empty trace shows that the adapter was never spoken to.
    QVERIFY(adapter->trace().empty());
    QCOMPARE(rig.form.logLines(), QStringList{"qz-jtag ready"});
}

void TestSearch::escapeActsAsStop() {
    Desk rig(false);
    rig.form.found("stale port", "stale device", "stale func");
    sim::sim_config slow;
    slow.slow_ms = 40;
    auto adapter = startSim(slow);
    QVERIFY(adapter);
    PortList ports({rig.link("a", *adapter).toStdString()});
    bool pressed = false, stayedOpen = false;
    DialogWatch watch([&](ui_core::TfrmSearchDevice* dialog, SearchDeviceView* view) {
        if (!pressed && dialog->JtagApi != nullptr) {
            pressed = true;
            QTest::keyClick(view, Qt::Key_Escape);
            // Terminated() is read at once after the key: the worker must already be told to stop
            // while the dialog waits for it.
            stayedOpen = view->isVisible() && dialog->JtagApi != nullptr &&
                         dialog->JtagApi->Terminated();
        }
    });
    rig.form.core.btnSearchDeviceClick();
    QVERIFY(pressed);
    QVERIFY(stayedOpen);
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
}

int main(int argc, char** argv) { return uitest::runUiTests<TestSearch>(argc, argv); }

#include "tst_search.moc"
