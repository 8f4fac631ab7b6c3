// The adapter search: the search dialog probing ports with real search
// workers against simulated adapters on pseudo-terminals.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "TCGauge.h"
#include "formSearchDevice.h"
#include "main.h"
#include "ui_test_support.h"

using namespace uitest;

namespace {

struct Seen {
    QString label;
    int progress;
    int max;
    bool operator==(const Seen& o) const {
        return label == o.label && progress == o.progress && max == o.max;
    }
};

// Calls f every few milliseconds while a search dialog exists.
class DialogWatch {
public:
    explicit DialogWatch(std::function<void(TfrmSearchDevice*)> f) {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [f] {
            if (frmSearchDevice != nullptr) f(frmSearchDevice);
        });
        timer.start();
    }
    QTimer timer;
};

struct Rig {
    Rig() {
        form.ui.edPortName->setText("stale port");
        form.ui.edDeviceName->setText("stale device");
        form.ui.edDevFunc->setText("stale func");
    }
    // A link in the test folder named `name` to a started simulated adapter.
    QString link(const QString& name, sim::adapter_sim& adapter) {
        const QString path = folder.path(name);
        QFile::link(QString::fromStdString(adapter.slave_path()), path);
        return path;
    }
    AppFolder folder;
    MessageRecorder boxes;
    TfrmMain form;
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
    void samePortInTwoCasesProbedOnce();
    void stopBeforeFirstTickAndBetweenProbesDoesNothing();
    void stopWhileAdapterIsFound();
    void closeBoxActsAsStop();
    void closeBoxWithoutProbeEndsAtOnce();
};

void TestSearch::adapterOnSecondOfThreePorts() {
    Rig rig;
    auto first = startSim(silentConfig());
    auto second = startSim();
    auto third = startSim();
    QVERIFY(first && second && third);
    const QString a = rig.link("a-port", *first);
    const QString b = rig.link("B-port", *second);
    const QString c = rig.link("c-port", *third);
    PortList ports({c.toStdString(), a.toStdString(), b.toStdString()});
    std::vector<Seen> seen;
    QString nestedFunc;
    DialogWatch watch([&](TfrmSearchDevice* dialog) {
        const Seen now{dialog->ui.lbMsg->text(), dialog->ui.cgProcess->Progress(),
                       dialog->ui.cgProcess->MaxValue()};
        if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
        if (nestedFunc.isEmpty()) {
            // The search command while a dialog exists does nothing at all.
            rig.form.ui.edDevFunc->setText("marker");
            rig.form.btnSearchDeviceClick();
            nestedFunc = rig.form.ui.edDevFunc->text();
        }
    });
    rig.form.btnSearchDeviceClick();
    QVERIFY(frmSearchDevice == nullptr);
    QCOMPARE(nestedFunc, QString("marker"));
    QCOMPARE(rig.form.ui.edPortName->text(), b);
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString::fromStdString(sim::sim_config{}.model));
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString::fromStdString(sim::sim_config{}.func));
    QVERIFY(!first->trace().empty());
    QVERIFY(third->trace().empty());
    const Seen probingSecond{"탐색 포트 : " + b, 1, 3};
    QVERIFY(std::find(seen.begin(), seen.end(), Seen{"탐색 포트 : " + a, 0, 3}) != seen.end());
    QVERIFY(std::find(seen.begin(), seen.end(), probingSecond) != seen.end());
    const QStringList lines = logLines(rig.form);
    QCOMPARE(lines.last(), QString("qz-jtag ready"));
    QVERIFY(lines.contains("found qz-jtag " + b + " (qzload state)"));
    QVERIFY(rig.boxes.messages.empty());
}

void TestSearch::noPorts() {
    Rig rig;
    PortList ports({});
    rig.form.btnSearchDeviceClick();
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString());
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString());
    QCOMPARE(logLines(rig.form), QStringList{"qz-jtag ready"});
    QVERIFY(rig.boxes.messages.empty());
}

void TestSearch::samePortInTwoCasesProbedOnce() {
    Rig rig;
    auto lower = startSim(silentConfig());
    auto upper = startSim();
    QVERIFY(lower && upper);
    const QString p = rig.link("port", *lower);
    const QString P = rig.link("PORT", *upper);
    PortList ports({p.toStdString(), P.toStdString()});
    rig.form.btnSearchDeviceClick();
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QVERIFY(!lower->trace().empty());
    QVERIFY(upper->trace().empty());
    // Debug off: a search that finds nothing leaves only its ready line.
    QCOMPARE(logLines(rig.form), QStringList{"qz-jtag ready"});
}

void TestSearch::stopBeforeFirstTickAndBetweenProbesDoesNothing() {
    Rig rig;
    auto first = startSim(silentConfig());
    auto second = startSim();
    QVERIFY(first && second);
    const QString a = rig.link("a", *first);
    const QString b = rig.link("b", *second);
    PortList ports({a.toStdString(), b.toStdString()});
    bool stoppedBeforeTick = false, stoppedBetween = false;
    DialogWatch watch([&](TfrmSearchDevice* dialog) {
        if (!stoppedBeforeTick && dialog->FirstTick == 1) {
            QTest::mouseClick(dialog->ui.btnStop, Qt::LeftButton);
            stoppedBeforeTick = true;
        }
        if (!stoppedBetween && dialog->ui.cgProcess->Progress() == 1 &&
            dialog->JtagApi == nullptr) {
            QTest::mouseClick(dialog->ui.btnStop, Qt::LeftButton);
            stoppedBetween = true;
        }
    });
    rig.form.btnSearchDeviceClick();
    QVERIFY(stoppedBeforeTick);
    QVERIFY(stoppedBetween);
    QCOMPARE(rig.form.ui.edPortName->text(), b);
}

void TestSearch::stopWhileAdapterIsFound() {
    Rig rig;
    sim::sim_config slow;
    slow.slow_ms = 40;
    auto adapter = startSim(slow);
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    bool stopped = false;
    DialogWatch watch([&](TfrmSearchDevice* dialog) {
        if (!stopped && rig.form.ui.meLog->toPlainText().contains("found qz-jtag")) {
            QTest::mouseClick(dialog->ui.btnStop, Qt::LeftButton);
            stopped = true;
        }
    });
    rig.form.btnSearchDeviceClick();
    QVERIFY(stopped);
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(rig.form.ui.edDeviceName->text(), QString());
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString());
    QCOMPARE(logLines(rig.form).last(), QString("qz-jtag ready"));
}

void TestSearch::closeBoxActsAsStop() {
    Rig rig;
    sim::sim_config slow;
    slow.slow_ms = 40;
    auto adapter = startSim(slow);
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    bool closed = false, stayedOpen = false;
    DialogWatch watch([&](TfrmSearchDevice* dialog) {
        if (!closed && dialog->JtagApi != nullptr) {
            closed = true;
            dialog->close();
            // Still up: it ends through the probe's completion.
            stayedOpen = dialog->isVisible() && dialog->JtagApi != nullptr;
        }
    });
    rig.form.btnSearchDeviceClick();
    QVERIFY(closed);
    QVERIFY(stayedOpen);
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QCOMPARE(logLines(rig.form).last(), QString("qz-jtag ready"));
}

void TestSearch::closeBoxWithoutProbeEndsAtOnce() {
    Rig rig;
    auto adapter = startSim();
    QVERIFY(adapter);
    const QString a = rig.link("a", *adapter);
    PortList ports({a.toStdString()});
    DialogWatch watch([&](TfrmSearchDevice* dialog) {
        if (dialog->FirstTick == 1) dialog->close();
    });
    rig.form.btnSearchDeviceClick();
    QCOMPARE(rig.form.ui.edPortName->text(), QString());
    QVERIFY(adapter->trace().empty());
    QCOMPARE(logLines(rig.form), QStringList{"qz-jtag ready"});
}

int main(int argc, char** argv) { return uitest::runUiTests<TestSearch>(argc, argv); }

#include "tst_search.moc"
