// The module command and dialog through the Qt windows: the device gate,
// the write road with real clicks, the close rules and the list's clicks,
// with real module-write workers against the simulated adapter.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/ui/ui_test_support.h"
#include "ui/core/module_update.h"
#include "ui/core/search_device.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/module_update_view.h"

using namespace uitest;

namespace {

sim::sim_config moduleState(int slow_ms = 0) {
    sim::sim_config c;
    c.state = 2;
    c.slow_ms = slow_ms;
    return c;
}

}  // namespace

class TestModule : public QObject {
    Q_OBJECT
private slots:
    void gateFailsWithoutDialog();
    void writeThenOkThenSearchAgain();
    void closeWithoutSearch();
    void clickOnTheSelectedModuleReadsItAgain();
    void hugeDescriptionIsCutAtTheBound();
};

void TestModule::gateFailsWithoutDialog() {
    Desk rig(true, moduleState());
    rig.found();
    // The search fields are filled by found(), so the empty device name is what the gate has to
    // stop at.
    rig.form.ui.edDeviceName->clear();
    bool dialogSeen = false;
    // Latched with ||, so a dialog that existed only for a moment would still be noticed.
    Watch watch([&] { dialogSeen = dialogSeen || ui_core::frmModuleUpdate != nullptr; });
    rig.form.core.btnSelectModuleClick();
    QCOMPARE(rig.boxes.texts(), QStringList{"먼저 장치 찾기를 수행해 주십시오"});
    QVERIFY(!dialogSeen);
}

// btnSelectModuleClick returns only when the dialog is gone, so the dialog is worked from the
// watch callback, which moves one step per call.
void TestModule::writeThenOkThenSearchAgain() {
    Desk rig(true, moduleState());
    rig.found();
    QVERIFY(rig.adapter);
    const QByteArray image = pattern(1000);
    rig.module("core", image);
    // A marker that only a new search replaces; the last check expects the simulated adapter's own
    // text here.
    rig.form.ui.edDevFunc->setText("before");
    // Idle clicks the write button, Writing waits for the worker and tries to close, Checked
    // leaves the dialog to finish alone.
    enum { Idle, Writing, Checked } step = Idle;
    bool lockedWhileWriting = false, closeRefused = false, searchAfterOk = false;
    Watch watch([&] {
        ModuleUpdateView* view = moduleView();
        // Has to come before the return below, which drops hidden views: the search is expected
        // while the module view still exists but is no longer visible.
        if (ui_core::frmSearchDevice != nullptr && view != nullptr && !view->isVisible())
            searchAfterOk = true;
        if (view == nullptr || !view->isVisible()) return;
        if (step == Idle) {
            QTest::mouseClick(view->ui.btnWriteFlash, Qt::LeftButton);
            step = Writing;
        } else if (step == Writing && ui_core::frmModuleUpdate->JtagApi != nullptr) {
            // JtagApi is set once the worker exists, so the buttons are looked at during the write
            // and not just after the click.
            lockedWhileWriting =
                !view->ui.btnWriteFlash->isEnabled() && !view->ui.lbModuleList->isEnabled() &&
                !view->ui.btnClose->isEnabled() && view->ui.btnStop->isEnabled();
            // The qualified name picks Qt's own close(), which sends the close event that a click
            // on the close box would.
            view->QWidget::close();
            closeRefused = view->isVisible();
            QTest::keyClick(view, Qt::Key_Escape);
            // Combined with the earlier result, so both the close event and Escape must have been
            // refused.
            closeRefused = closeRefused && view->isVisible();
            step = Checked;
        }
    });
    rig.form.core.btnSelectModuleClick();
    QVERIFY(ui_core::frmModuleUpdate == nullptr);
    QCOMPARE(int(step), int(Checked));
    QVERIFY(lockedWhileWriting);
    QVERIFY(closeRefused);
    QVERIFY(searchAfterOk);
    const std::vector<std::uint8_t> memory = rig.adapter->module_memory();
    // Checked before the compare, which reads image.size() bytes straight from the vector's data.
    QVERIFY(memory.size() >= std::size_t(image.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(memory.data()), image.size()), image);
    const QStringList lines = rig.form.logLines();
    QVERIFY(lines.contains("module write end"));
    // The closing line of the search that follows the write, so it stands after "module write
    // end".
    QCOMPARE(lines.last(), QString("qz-jtag ready"));
    QCOMPARE(rig.form.ui.edPortName->text(), QString::fromStdString(rig.adapter->slave_path()));
    QCOMPARE(rig.form.ui.edDevFunc->text(), QString::fromStdString(moduleState().func));
}

void TestModule::closeWithoutSearch() {
    Desk rig(true, moduleState());
    rig.found();
    rig.module("m", pattern(64));
    Watch watch([&] {
        ModuleUpdateView* view = moduleView();
        if (view != nullptr && view->isVisible()) view->QWidget::close();
    });
    rig.form.core.btnSelectModuleClick();
    QVERIFY(ui_core::frmModuleUpdate == nullptr);
    // A search would have left at least its "qz-jtag ready" line, so an empty log shows that none
    // ran; the port found before stays in its field.
    QCOMPARE(rig.form.ui.meLog->toPlainText(), QString());
    QCOMPARE(rig.form.ui.edPortName->text(), QString::fromStdString(rig.adapter->slave_path()));
}

void TestModule::clickOnTheSelectedModuleReadsItAgain() {
    Desk rig(true, moduleState());
    rig.found();
    rig.folder.write("vozuzize/a/module.info", "first text\n");
    rig.folder.write("vozuzize/a/module.bin", pattern(32));
    rig.folder.write("vozuzize/b/module.info", "module b\n");
    rig.folder.write("vozuzize/b/module.bin", pattern(64));
    QString memoAfterSameRow, stateAfterSameRow, memoAfterOtherRow;
    // The start values differ from the expected ones, so a read that never happened cannot pass.
    int progressAfterSameRow = -1, maxAfterSameRow = -1;
    qint64 imageAfterSameRow = -1;
    bool done = false;
    Watch watch([&] {
        ModuleUpdateView* view = moduleView();
        if (done || view == nullptr || !view->isVisible()) return;
        // Set before any click, so the steps run once even if the callback is entered again while
        // they are under way.
        done = true;
        QListWidget* list = view->ui.lbModuleList;
        // Puts the dialog in a used state and swaps the files under it. A real re-read then shows
        // everywhere: progress 5 becomes 0, maximum 8 becomes 100, the state text goes empty and
        // the image grows from 32 to 96 bytes.
        view->ui.cgProcess->setMaxValue(8);
        view->ui.cgProcess->setProgress(5);
        view->ui.edCurrentState->setText("user stop");
        rig.folder.write("vozuzize/a/module.info", "second text\n");
        rig.folder.write("vozuzize/a/module.bin", pattern(96));
        // Row 0 is the current one since the dialog opened.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        memoAfterSameRow = view->ui.meModuleInfo->toPlainText();
        stateAfterSameRow = view->ui.edCurrentState->text();
        progressAfterSameRow = view->ui.cgProcess->Progress();
        maxAfterSameRow = view->ui.cgProcess->MaxValue();
        const auto& image = ui_core::frmModuleUpdate->ModuleStream;
        // ModuleStream can be empty, in which case -1 is kept instead of reading through it.
        imageAfterSameRow = image ? image->size() : -1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        memoAfterOtherRow = view->ui.meModuleInfo->toPlainText();
        view->QWidget::close();
    });
    rig.form.core.btnSelectModuleClick();
    QVERIFY(done);
    // The file ends with a line feed that the memo does not show.
    QCOMPARE(memoAfterSameRow, QString("second text"));
    QCOMPARE(imageAfterSameRow, qint64(96));
    QCOMPARE(stateAfterSameRow, QString());
    QCOMPARE(progressAfterSameRow, 0);
    QCOMPARE(maxAfterSameRow, 100);
    QCOMPARE(memoAfterOtherRow, QString("module b"));
}

void TestModule::hugeDescriptionIsCutAtTheBound() {
    Desk rig(true, moduleState());
    rig.found();
    // 50 MB of lines, with a marker right after the bound.
    QByteArray info;
    info.reserve(50 << 20);
    // 50 << 20 is 52428800 bytes; the numbered lines make any shift or gap in the memo visible in
    // the compare.
    for (int i = 0; info.size() < (50 << 20); ++i) info += "description line " + QByteArray::number(i) + "\n";
    const QByteArray beyond = "\nBEYOND THE BOUND\n";
    // Overwrites as many bytes as the marker has, so the length stays the same and the marker's
    // first byte is the first one past the bound.
    info.replace(int(ui_core::kModuleInfoMaxBytes), beyond.size(), beyond);
    rig.folder.write("vozuzize/big/module.info", info);
    rig.folder.write("vozuzize/big/module.bin", pattern(64));
    QString memo;
    Watch watch([&] {
        ModuleUpdateView* view = moduleView();
        if (view == nullptr || !view->isVisible()) return;
        memo = view->ui.meModuleInfo->toPlainText();
        view->QWidget::close();
    });
    rig.form.core.btnSelectModuleClick();
    QVERIFY(memo.startsWith("description line 0\ndescription line 1\n"));
    QVERIFY(!memo.contains("BEYOND"));
    QByteArray head = info.left(int(ui_core::kModuleInfoMaxBytes));
    // If the cut falls just after a line feed, the memo lacks that last one, as it does for a
    // short description.
    if (head.endsWith('\n')) head.chop(1);
    QCOMPARE(memo, QString::fromUtf8(head));
}

int main(int argc, char** argv) { return uitest::runUiTests<TestModule>(argc, argv); }

#include "tst_module.moc"
