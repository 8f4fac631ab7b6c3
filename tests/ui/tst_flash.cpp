// The main window's write, verify and stop commands with real workers
// against the simulated adapter: gate, block counts, exclusion, gauge,
// stop, failures, and closing the window during a job.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "TCGauge.h"
#include "main.h"
#include "ui_test_support.h"

using namespace uitest;

namespace {

// A main window whose search has found the simulated adapter.
struct Bench {
    explicit Bench(sim::sim_config config = {}) : adapter(startSim(config)) {
        form.ui.edDeviceName->setText("VO-DIZI-DED");
        form.ui.edDevFunc->setText("JTAG FLASH WRITER");
        if (adapter) form.ui.edPortName->setText(QString::fromStdString(adapter->slave_path()));
        form.ui.edImageName->setText(folder.path("image.bin"));
    }
    bool waitIdle() {
        return uitest::waitUntil([this] { return form.JtagApi == nullptr; }, kJobTimeoutMs);
    }
    bool commandsEnabled() const {
        return form.ui.btnWriteFlash->isEnabled() && form.ui.btnVerifyFlash->isEnabled() &&
               form.ui.btnSearchDevice->isEnabled() && form.ui.btnSelectModule->isEnabled();
    }
    bool commandsDisabled() const {
        return !form.ui.btnWriteFlash->isEnabled() && !form.ui.btnVerifyFlash->isEnabled() &&
               !form.ui.btnSearchDevice->isEnabled() && !form.ui.btnSelectModule->isEnabled();
    }
    AppFolder folder;
    MessageRecorder boxes;
    std::unique_ptr<sim::adapter_sim> adapter;
    TfrmMain form;
};

}  // namespace

class TestFlash : public QObject {
    Q_OBJECT
private slots:
    void deviceGate_data();
    void deviceGate();
    void gateFailureKeepsEarlierImage();
    void missingFileReleasesEarlierImage();

    void blockCounts_data();
    void blockCounts();

    void buttonsDuringAndAfterJob();
    void gaugeFullAfterFailure();
    void stopLeavesGaugeAndStopWithoutJob();
    void debugOptionDumpsReceivedBytes();
    void closingDuringJobStopsItFirst();
    void pickerDuringJobChangesOnlyFieldAndConfig();
};

void TestFlash::deviceGate_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("withPort");
    QTest::addColumn<QString>("func");
    QTest::addColumn<bool>("starts");
    QTest::newRow("device without port") << "VO-DIZI-DED" << false << "F" << false;
    QTest::newRow("port without device") << "" << true << "F" << false;
    QTest::newRow("neither") << "" << false << "" << false;
    QTest::newRow("empty function name still starts") << "VO-DIZI-DED" << true << "" << true;
}

void TestFlash::deviceGate() {
    QFETCH(QString, device);
    QFETCH(bool, withPort);
    QFETCH(QString, func);
    QFETCH(bool, starts);
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(64));
    bench.form.ui.edDeviceName->setText(device);
    if (!withPort) bench.form.ui.edPortName->clear();
    bench.form.ui.edDevFunc->setText(func);
    bench.form.btnWriteFlashClick();
    if (!starts) {
        QCOMPARE(bench.boxes.texts(), QStringList{"먼저 장치 찾기를 수행해 주십시오"});
        QVERIFY(bench.form.JtagApi == nullptr);
        QVERIFY(!bench.form.ImageStream);
        QVERIFY(bench.commandsEnabled());
        return;
    }
    QVERIFY(bench.boxes.messages.empty());
    QVERIFY(bench.form.JtagApi != nullptr);
    QVERIFY(bench.waitIdle());
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("flash write end"));
}

void TestFlash::gateFailureKeepsEarlierImage() {
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(96));
    bench.form.btnWriteFlashClick();
    QVERIFY(bench.waitIdle());
    const platform::memory_stream* earlier = bench.form.ImageStream.get();
    QVERIFY(earlier != nullptr);
    bench.form.ui.edDeviceName->clear();
    bench.form.btnVerifyFlashClick();
    QCOMPARE(bench.boxes.texts(), QStringList{"먼저 장치 찾기를 수행해 주십시오"});
    QCOMPARE(bench.form.ImageStream.get(), earlier);
}

void TestFlash::missingFileReleasesEarlierImage() {
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(96));
    bench.form.btnWriteFlashClick();
    QVERIFY(bench.waitIdle());
    QVERIFY(bench.form.ImageStream);
    QFile::remove(bench.folder.path("image.bin"));
    bench.form.btnWriteFlashClick();
    QCOMPARE(bench.boxes.texts(), QStringList{"파일 존재 하지 않습니다."});
    QVERIFY(!bench.form.ImageStream);
    QVERIFY(bench.commandsEnabled());
}

void TestFlash::blockCounts_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("gaugeMax");
    QTest::newRow("1 byte") << 1 << 1 << 1;
    QTest::newRow("32 bytes") << 32 << 1 << 1;
    QTest::newRow("33 bytes") << 33 << 2 << 2;
    QTest::newRow("256 bytes") << 256 << 8 << 8;
    QTest::newRow("empty file keeps the gauge maximum") << 0 << 0 << 100;
}

void TestFlash::blockCounts() {
    QFETCH(int, size);
    QFETCH(int, blocks);
    QFETCH(int, gaugeMax);
    Bench bench;
    QVERIFY(bench.adapter);
    const QByteArray image = pattern(size);
    bench.folder.write("image.bin", image);
    bench.form.ui.cgProcess->setProgress(50);
    bench.form.btnWriteFlashClick();
    // Set before the worker starts; no report has been handled yet.
    QCOMPARE(bench.form.ui.cgProcess->Progress(), 0);
    QCOMPARE(bench.form.ui.cgProcess->MaxValue(), gaugeMax);
    QVERIFY(bench.waitIdle());
    QCOMPARE(framesStartingWith(bench.adapter->trace(), "BW"), blocks);
    const std::vector<std::uint8_t> flash = bench.adapter->flash();
    QVERIFY(flash.size() >= static_cast<std::size_t>(size));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), size), image);
}

void TestFlash::buttonsDuringAndAfterJob() {
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(1000));
    bench.form.btnVerifyFlashClick();
    QVERIFY(bench.form.JtagApi != nullptr);
    QVERIFY(bench.commandsDisabled());
    QVERIFY(bench.form.ui.btnStop->isEnabled());
    QVERIFY(bench.form.ui.btnSelectImageName->isEnabled());
    QVERIFY(bench.waitIdle());
    QVERIFY(bench.commandsEnabled());
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("flash verify end"));
    QCOMPARE(bench.form.ui.cgProcess->Progress(), bench.form.ui.cgProcess->MaxValue());
    QCOMPARE(bench.form.ui.cgProcess->percentDone(), 100);
    QVERIFY(!bench.form.ui.edFlashModel->text().isEmpty());
    QVERIFY(!bench.form.ui.edFlashInfo->text().isEmpty());
}

void TestFlash::gaugeFullAfterFailure() {
    sim::sim_config silent;
    silent.silent = true;
    Bench bench(silent);
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(320));
    bench.form.btnWriteFlashClick();
    QVERIFY(bench.waitIdle());
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("serial open error stop"));
    QCOMPARE(bench.form.ui.cgProcess->MaxValue(), 10);
    QCOMPARE(bench.form.ui.cgProcess->Progress(), 10);
    QVERIFY(bench.commandsEnabled());
}

void TestFlash::stopLeavesGaugeAndStopWithoutJob() {
    sim::sim_config slow;
    slow.slow_ms = 2;
    Bench bench(slow);
    QVERIFY(bench.adapter);
    bench.form.btnStopClick();  // no job: nothing happens
    QVERIFY(bench.form.JtagApi == nullptr);
    bench.folder.write("image.bin", pattern(32 * 400));
    bench.form.btnWriteFlashClick();
    QVERIFY(uitest::waitUntil(
        [&] {
            return bench.form.ui.edCurrentState->text() == "flash write" &&
                   bench.form.ui.cgProcess->Progress() >= 3;
        },
        kJobTimeoutMs));
    QTest::mouseClick(bench.form.ui.btnStop, Qt::LeftButton);
    QVERIFY(bench.waitIdle());
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("user stop"));
    QVERIFY(bench.form.ui.cgProcess->Progress() < bench.form.ui.cgProcess->MaxValue());
    QVERIFY(bench.commandsEnabled());
    bench.form.btnStopClick();  // after the job: nothing happens
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("user stop"));
}

void TestFlash::debugOptionDumpsReceivedBytes() {
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(32));
    bench.form.ui.cbTRXDebug->setChecked(true);
    bench.form.btnVerifyFlashClick();
    bench.form.ui.cbTRXDebug->setChecked(false);  // only the next job would see it
    QVERIFY(bench.waitIdle());
    QVERIFY(bench.form.ui.meLog->toPlainText().contains("read size = "));
    QVERIFY(bench.form.ui.meLog->toPlainText().contains("RX : "));
}

void TestFlash::closingDuringJobStopsItFirst() {
    sim::sim_config slow;
    slow.slow_ms = 2;
    Bench bench(slow);
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(32 * 400));
    bench.form.FirstActivate = 0;  // no splash or search in this test
    bench.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench.form));
    bench.form.btnWriteFlashClick();
    QVERIFY(
        uitest::waitUntil([&] { return bench.form.ui.cgProcess->Progress() >= 2; }, kJobTimeoutMs));
    QVERIFY(!bench.form.close());
    QVERIFY(bench.form.isVisible());
    QVERIFY(uitest::waitUntil([&] { return !bench.form.isVisible(); }, kJobTimeoutMs));
    QVERIFY(bench.form.JtagApi == nullptr);
    QVERIFY(logLines(bench.form).contains("user stop"));
}

void TestFlash::pickerDuringJobChangesOnlyFieldAndConfig() {
    sim::sim_config slow;
    slow.slow_ms = 1;
    Bench bench(slow);
    QVERIFY(bench.adapter);
    const QByteArray image = pattern(32 * 200);
    bench.folder.write("image.bin", image);
    bench.folder.write("other.bin", QByteArray(64, '\x11'));
    bench.form.btnWriteFlashClick();
    int progressWhenOpened = -1, progressWhenChosen = -1;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        progressWhenOpened = bench.form.ui.cgProcess->Progress();
        // Reports keep arriving while the picker is open.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog] {
            if (bench.form.ui.cgProcess->Progress() < progressWhenOpened + 3) return;
            progressWhenChosen = bench.form.ui.cgProcess->Progress();
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(bench.folder.path("other.bin"));
            static_cast<QDialog*>(dialog)->accept();
        });
        poll->start(2);
    });
    bench.form.btnSelectImageNameClick();
    QVERIFY(progressWhenChosen >= progressWhenOpened + 3);
    QCOMPARE(bench.form.ui.edImageName->text(), bench.folder.path("other.bin"));
    QVERIFY(bench.waitIdle());
    QCOMPARE(bench.form.ui.edCurrentState->text(), QString("flash write end"));
    const std::vector<std::uint8_t> flash = bench.adapter->flash();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), image.size()), image);
    QFile ini(bench.folder.path("config.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains(bench.folder.path("other.bin").toUtf8()));
}

int main(int argc, char** argv) { return uitest::runUiTests<TestFlash>(argc, argv); }

#include "tst_flash.moc"
