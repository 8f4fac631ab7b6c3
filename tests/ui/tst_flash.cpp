// The main window's flash commands through its Qt widgets, with real
// workers against the simulated adapter: the buttons a job disables, Stop
// clicked, closing the window during a job, the picker open during a job.
// The rules themselves are tested on the core (tests/ui_core).
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/ui/ui_test_support.h"
#include "ui/qt/TCGauge.h"

using namespace uitest;

namespace {

// The main window after a search that found the simulated adapter, the
// image field on image.bin of the program folder.
struct Bench : Desk {
    // Desk is built first, so form and folder exist before w is bound and the field is filled.
    // Only the path is set here: each test writes image.bin itself before it starts a job.
    explicit Bench(sim::sim_config config = {}) : Desk(true, config), w(form) {
        found();
        form.ui.edImageName->setText(folder.path("image.bin"));
    }
    // True only if all four buttons are in the asked state. commandsEnabled(false) therefore means
    // that every one is disabled, which is stronger than !commandsEnabled(true).
    bool commandsEnabled(bool enabled) const {
        for (QWidget* button : {static_cast<QWidget*>(w.ui.btnWriteFlash), static_cast<QWidget*>(w.ui.btnVerifyFlash),
                                static_cast<QWidget*>(w.ui.btnSearchDevice), static_cast<QWidget*>(w.ui.btnSelectModule)})
            if (button->isEnabled() != enabled) return false;
        return true;
    }
    MainWindow& w;
};

// Changes slow_ms alone and keeps the other simulator defaults. Tests that must act in the middle
// of a job use it to keep the job running long enough.
sim::sim_config slowConfig(int ms) {
    sim::sim_config c;
    c.slow_ms = ms;
    return c;
}

}  // namespace

class TestFlash : public QObject {
    Q_OBJECT
private slots:
    void buttonsDuringAndAfterJob();
    void stopClickedLeavesGauge();
    void closingDuringJobStopsItFirst();
    void pickerDuringJobChangesOnlyFieldAndConfig();
};

void TestFlash::buttonsDuringAndAfterJob() {
    Bench bench;
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(1000));
    bench.w.showQuietly();
    QTest::mouseClick(bench.w.ui.btnVerifyFlash, Qt::LeftButton);
    // Checked straight after the click, without a wait, because the job has to be still running
    // for the button states below to mean anything.
    QVERIFY(bench.w.core.JtagApi != nullptr);
    QVERIFY(bench.commandsEnabled(false));
    QVERIFY(bench.w.ui.btnStop->isEnabled());
    QVERIFY(bench.w.ui.btnSelectImageName->isEnabled());
    QVERIFY(bench.w.waitIdle());
    QVERIFY(bench.commandsEnabled(true));
    QCOMPARE(bench.w.ui.edCurrentState->text(), QString("flash verify end"));
    QCOMPARE(bench.w.ui.cgProcess->percentDone(), 100);
    QVERIFY(!bench.w.ui.edFlashModel->text().isEmpty());
    QVERIFY(!bench.w.ui.edFlashInfo->text().isEmpty());
    QVERIFY(bench.boxes.messages.empty());
}

void TestFlash::stopClickedLeavesGauge() {
    Bench bench(slowConfig(2));
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(32 * 400));
    bench.w.showQuietly();
    QTest::mouseClick(bench.w.ui.btnWriteFlash, Qt::LeftButton);
    // Waits for both the state text and some progress, so that Stop lands in the middle of the
    // writing itself and not in an earlier stage of the job.
    QVERIFY(waitUntil(
        [&] {
            return bench.w.ui.edCurrentState->text() == "flash write" &&
                   bench.w.ui.cgProcess->Progress() >= 3;
        },
        kJobTimeoutMs));
    QTest::mouseClick(bench.w.ui.btnStop, Qt::LeftButton);
    QVERIFY(bench.w.waitIdle());
    QCOMPARE(bench.w.ui.edCurrentState->text(), QString("user stop"));
    // A stopped job must leave the gauge short of its maximum, not fill it as a finished one does.
    QVERIFY(bench.w.ui.cgProcess->Progress() < bench.w.ui.cgProcess->MaxValue());
    QVERIFY(bench.commandsEnabled(true));
}

void TestFlash::closingDuringJobStopsItFirst() {
    Bench bench(slowConfig(2));
    QVERIFY(bench.adapter);
    bench.folder.write("image.bin", pattern(32 * 400));
    bench.w.showQuietly();
    QVERIFY(QTest::qWaitForWindowExposed(&bench.w.view));
    bench.w.core.btnWriteFlashClick();
    QVERIFY(waitUntil([&] { return bench.w.ui.cgProcess->Progress() >= 2; }, kJobTimeoutMs));
    // The first close is refused while the job runs: close() returns false and the window stays.
    // The cast selects QWidget's close(), whose result tells whether the window closed.
    QVERIFY(!static_cast<QWidget&>(bench.w.view).close());
    QVERIFY(bench.w.view.isVisible());
    // No second close is sent. The window has to go by itself once the job has stopped, and by
    // then JtagApi must be null.
    QVERIFY(waitUntil([&] { return !bench.w.view.isVisible(); }, kJobTimeoutMs));
    QVERIFY(bench.w.core.JtagApi == nullptr);
    QVERIFY(bench.w.logLines().contains("user stop"));
}

void TestFlash::pickerDuringJobChangesOnlyFieldAndConfig() {
    Bench bench(slowConfig(1));
    QVERIFY(bench.adapter);
    const QByteArray image = pattern(32 * 200);
    bench.folder.write("image.bin", image);
    bench.folder.write("other.bin", QByteArray(64, '\x11'));
    bench.w.core.btnWriteFlashClick();
    int progressWhenOpened = -1, progressWhenChosen = -1;
    // Has to be set up before the click below, which returns only after the picker has been
    // closed.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        progressWhenOpened = bench.w.ui.cgProcess->Progress();
        // Reports keep arriving while the picker is open.
        auto* poll = new QTimer(dialog);
        // dialog is captured by value because the variable is local to the handler, which has
        // returned by the time the timer fires. The other captures live in the test function.
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog] {
            if (bench.w.ui.cgProcess->Progress() < progressWhenOpened + 3) return;
            progressWhenChosen = bench.w.ui.cgProcess->Progress();
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(bench.folder.path("other.bin"));
            // QFileDialog's own accept() is protected, so the call goes through QDialog, where it
            // is public; being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
        poll->start(2);
    });
    bench.w.core.btnSelectImageNameClick();
    // If the gauge stood at 5 when the picker opened, the name was chosen at 8 or later. The
    // initial -1 fails here if the timer never got that far.
    QVERIFY(progressWhenChosen >= progressWhenOpened + 3);
    QCOMPARE(bench.w.ui.edImageName->text(), bench.folder.path("other.bin"));
    QVERIFY(bench.w.waitIdle());
    QCOMPARE(bench.w.ui.edCurrentState->text(), QString("flash write end"));
    const std::vector<std::uint8_t> flash = bench.adapter->flash();
    // The flash holds the first image, so the job went on with the file it started with although
    // the field now names other.bin.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), image.size()), image);
    QFile ini(bench.folder.path("config.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains(bench.folder.path("other.bin").toUtf8()));
}

int main(int argc, char** argv) { return uitest::runUiTests<TestFlash>(argc, argv); }

#include "tst_flash.moc"
