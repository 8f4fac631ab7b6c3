// The module command and dialog with real module-write workers against
// the simulated adapter in its module state.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "TCGauge.h"
#include "formModuleUpdate.h"
#include "formSearchDevice.h"
#include "main.h"
#include "ui_test_support.h"

using namespace uitest;

namespace {

sim::sim_config moduleState(int slow_ms = 0) {
    sim::sim_config c;
    c.state = 2;
    c.slow_ms = slow_ms;
    return c;
}

struct Rig {
    explicit Rig(sim::sim_config config = moduleState())
        : adapter(startSim(config)),
          ports(adapter ? std::vector<std::string>{adapter->slave_path()}
                        : std::vector<std::string>{}) {
        form.ui.edDeviceName->setText("VO-DIZI-DED");
        if (adapter) form.ui.edPortName->setText(QString::fromStdString(adapter->slave_path()));
    }
    void module(const QString& name, const QByteArray& image) {
        folder.write("vozuzize/" + name + "/module.info", "module " + name.toUtf8() + "\n");
        folder.write("vozuzize/" + name + "/module.bin", image);
    }
    AppFolder folder;
    MessageRecorder boxes;
    std::unique_ptr<sim::adapter_sim> adapter;
    PortList ports;
    TfrmMain form;
};

}  // namespace

class TestModule : public QObject {
    Q_OBJECT
private slots:
    void gateFailsWithoutDialog();
    void writeThenOkThenSearchAgain();
    void blockCounts_data();
    void blockCounts();
    void stopKeepsDialogOpen();
    void failedWriteClosesWithOk();
    void closeWithoutSearch();
};

void TestModule::gateFailsWithoutDialog() {
    Rig rig;
    rig.form.ui.edDeviceName->clear();
    bool dialogSeen = false;
    Watch watch([&] { dialogSeen = dialogSeen || frmModuleUpdate != nullptr; });
    rig.form.btnSelectModuleClick();
    QCOMPARE(rig.boxes.texts(), QStringList{"먼저 장치 찾기를 수행해 주십시오"});
    QVERIFY(!dialogSeen);
}

void TestModule::writeThenOkThenSearchAgain() {
    Rig rig;
    QVERIFY(rig.adapter);
    const QByteArray image = pattern(1000);
    rig.module("core", image);
    rig.form.ui.edDevFunc->setText("before");
    enum { Idle, Writing, Checked } step = Idle;
    bool lockedWhileWriting = false, closeRefused = false, searchAfterOk = false;
    Watch watch([&] {
        if (frmSearchDevice != nullptr && frmModuleUpdate != nullptr &&
            !frmModuleUpdate->isVisible())
            searchAfterOk = true;
        TfrmModuleUpdate* dialog = frmModuleUpdate;
        if (dialog == nullptr || !dialog->isVisible()) return;
        if (step == Idle) {
            QTest::mouseClick(dialog->ui.btnWriteFlash, Qt::LeftButton);
            step = Writing;
        } else if (step == Writing && dialog->JtagApi != nullptr) {
            lockedWhileWriting =
                !dialog->ui.btnWriteFlash->isEnabled() && !dialog->ui.lbModuleList->isEnabled() &&
                !dialog->ui.btnClose->isEnabled() && dialog->ui.btnStop->isEnabled();
            dialog->close();
            closeRefused = dialog->isVisible();
            step = Checked;
        }
    });
    rig.form.btnSelectModuleClick();
    QVERIFY(frmModuleUpdate == nullptr);
    QCOMPARE(int(step), int(Checked));
    QVERIFY(lockedWhileWriting);
    QVERIFY(closeRefused);
    QVERIFY(searchAfterOk);
    const std::vector<std::uint8_t> memory = rig.adapter->module_memory();
    QVERIFY(memory.size() >= std::size_t(image.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(memory.data()), image.size()), image);
    const QStringList lines = logLines(rig.form);
    QVERIFY(lines.contains("module write end"));
    QCOMPARE(lines.last(), QString("qz-jtag ready"));
    QCOMPARE(rig.form.ui.edPortName->text(), QString::fromStdString(rig.adapter->slave_path()));
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString::fromStdString(moduleState().func));
}

void TestModule::blockCounts_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("gaugeMax");
    QTest::newRow("32 bytes") << 32 << 1 << 1;
    QTest::newRow("33 bytes") << 33 << 2 << 2;
    QTest::newRow("256 bytes") << 256 << 8 << 8;
    QTest::newRow("empty image keeps 0 to 100") << 0 << 0 << 100;
}

void TestModule::blockCounts() {
    QFETCH(int, size);
    QFETCH(int, blocks);
    QFETCH(int, gaugeMax);
    Rig rig;
    QVERIFY(rig.adapter);
    rig.module("m", pattern(size));
    int maxAtStart = -1;
    Watch watch([&] {
        TfrmModuleUpdate* dialog = frmModuleUpdate;
        if (dialog == nullptr || !dialog->isVisible() || maxAtStart != -1) return;
        dialog->btnWriteFlashClick();
        maxAtStart = dialog->ui.cgProcess->MaxValue();
    });
    rig.form.btnSelectModuleClick();
    QCOMPARE(maxAtStart, gaugeMax);
    QCOMPARE(framesStartingWith(rig.adapter->trace(), "BW"), blocks);
}

void TestModule::stopKeepsDialogOpen() {
    Rig rig(moduleState(2));
    QVERIFY(rig.adapter);
    rig.module("big", pattern(32 * 300));
    enum { Idle, Writing, Stopped, Done } step = Idle;
    bool openAfterStop = false;
    int progressAtEnd = -1, maxAtEnd = -1;
    QString state;
    Watch watch([&] {
        TfrmModuleUpdate* dialog = frmModuleUpdate;
        if (dialog == nullptr || !dialog->isVisible()) return;
        if (step == Idle) {
            dialog->btnWriteFlashClick();
            step = Writing;
        } else if (step == Writing && dialog->ui.cgProcess->Progress() >= 3) {
            QTest::mouseClick(dialog->ui.btnStop, Qt::LeftButton);
            step = Stopped;
        } else if (step == Stopped && dialog->JtagApi == nullptr) {
            openAfterStop = dialog->isVisible() && dialog->ui.btnWriteFlash->isEnabled() &&
                            dialog->ui.btnClose->isEnabled() &&
                            dialog->ui.lbModuleList->isEnabled() && dialog->ModuleStream != nullptr;
            progressAtEnd = dialog->ui.cgProcess->Progress();
            maxAtEnd = dialog->ui.cgProcess->MaxValue();
            state = dialog->ui.edCurrentState->text();
            step = Done;
            QTest::mouseClick(dialog->ui.btnClose, Qt::LeftButton);
        }
    });
    rig.form.btnSelectModuleClick();
    QCOMPARE(int(step), int(Done));
    QVERIFY(openAfterStop);
    QCOMPARE(state, QString("user stop"));
    QVERIFY(progressAtEnd < maxAtEnd);
    const QStringList lines = logLines(rig.form);
    QVERIFY(lines.contains("user stop"));
    QVERIFY(!lines.contains("qz-jtag ready"));
}

void TestModule::failedWriteClosesWithOk() {
    sim::sim_config silent = moduleState();
    silent.silent = true;
    Rig rig(silent);
    QVERIFY(rig.adapter);
    rig.module("m", pattern(64));
    bool clicked = false;
    Watch watch([&] {
        if (!clicked && frmModuleUpdate != nullptr && frmModuleUpdate->isVisible()) {
            frmModuleUpdate->btnWriteFlashClick();
            clicked = true;
        }
    });
    rig.form.btnSelectModuleClick();
    QVERIFY(clicked);
    const QStringList lines = logLines(rig.form);
    QVERIFY(lines.contains("serial open error stop"));
    QCOMPARE(lines.last(), QString("qz-jtag ready"));
}

void TestModule::closeWithoutSearch() {
    Rig rig;
    rig.module("m", pattern(64));
    Watch watch([&] {
        if (frmModuleUpdate != nullptr && frmModuleUpdate->isVisible()) frmModuleUpdate->close();
    });
    rig.form.btnSelectModuleClick();
    QVERIFY(frmModuleUpdate == nullptr);
    QCOMPARE(rig.form.ui.meLog->toPlainText(), QString());
    QCOMPARE(rig.form.ui.edPortName->text(), QString::fromStdString(rig.adapter->slave_path()));
}

int main(int argc, char** argv) { return uitest::runUiTests<TestModule>(argc, argv); }

#include "tst_module.moc"
