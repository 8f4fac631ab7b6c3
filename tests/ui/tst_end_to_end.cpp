// The whole road through the main window: write an image into the
// simulated adapter's flash, verify it clean, then verify a changed image.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include "tests/ui/ui_test_support.h"

using namespace uitest;

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void writeVerifyAndFindTheChange();
};

void TestEndToEnd::writeVerifyAndFindTheChange() {
    AppFolder folder;
    MessageRecorder boxes;
    auto adapter = startSim();
    QVERIFY(adapter);
    PortList ports({adapter->slave_path()});
    MainWindow w;
    w.showQuietly();  // the search is run by hand below
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    w.core.btnSearchDeviceClick();
    QCOMPARE(w.ui.edPortName->text(), QString::fromStdString(adapter->slave_path()));

    // Crosses erase blocks and pages and ends inside a block.
    QByteArray image(9000, '\0');
    // The fixed seed gives the same image on each run, so a failure can be repeated.
    QRandomGenerator random(4242);
    for (char& c : image) c = static_cast<char>(random.bounded(256));
    folder.write("image.bin", image);
    w.ui.edImageName->setText(folder.path("image.bin"));
    // A job counts as over once the core's JtagApi is null again; the state text is read only
    // after that.
    auto idle = [&] { return uitest::waitUntil([&] { return w.core.JtagApi == nullptr; }, 30000); };

    QTest::mouseClick(w.ui.btnWriteFlash, Qt::LeftButton);
    QVERIFY(idle());
    QCOMPARE(w.ui.edCurrentState->text(), QString("flash write end"));
    // 9000 bytes are 281 blocks of 32 plus 8 bytes, so the padded write ends at 282 * 32 = 9024.
    const std::vector<std::uint8_t> flash = adapter->flash();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), image.size()), image);
    // The last block went out padded with 0xFF.
    QVERIFY(std::all_of(flash.begin() + image.size(), flash.begin() + 9024,
                        [](std::uint8_t b) { return b == 0xFF; }));

    int from = w.ui.meLog->blockCount();
    QTest::mouseClick(w.ui.btnVerifyFlash, Qt::LeftButton);
    QVERIFY(idle());
    QCOMPARE(w.ui.edCurrentState->text(), QString("flash verify end"));
    QCOMPARE(mismatchLines(w, from), QStringList{});

    // XOR with a non-zero value is certain to change the byte. Only the file changes, so
    // flash[100] still holds the old value.
    image[100] = static_cast<char>(image[100] ^ 0x5A);
    folder.write("image.bin", image);
    // Taken afresh so that rows from the earlier verify can't be counted.
    from = w.ui.meLog->blockCount();
    QTest::mouseClick(w.ui.btnVerifyFlash, Qt::LeftButton);
    QVERIFY(idle());
    QCOMPARE(w.ui.edCurrentState->text(), QString("flash verify end"));
    const QStringList pair = mismatchLines(w, from);
    QCOMPARE(pair.size(), 2);
    // Byte 100 is 0x64, so it sits at index 4 of the row that starts at 0x0060.
    QVERIFY2(pair[0].startsWith("F:0000-0060 : "), qPrintable(pair[0]));
    QVERIFY2(pair[1].startsWith("I:0000-0060 : "), qPrintable(pair[1]));
    // The row prefix "F:0000-0060 : " is 14 characters and each byte takes three, two digits and a
    // space; index 4 starts at column 26.
    const auto hexAt = [](const QString& line, int index) { return line.mid(14 + 3 * index, 2); };
    QCOMPARE(hexAt(pair[0], 4), QString("%1").arg(flash[100], 2, 16, QChar('0')).toUpper());
    QCOMPARE(hexAt(pair[1], 4),
             QString("%1").arg(static_cast<std::uint8_t>(image[100]), 2, 16, QChar('0')).toUpper());
    QVERIFY(boxes.messages.empty());
}

int main(int argc, char** argv) { return uitest::runUiTests<TestEndToEnd>(argc, argv); }

#include "tst_end_to_end.moc"
