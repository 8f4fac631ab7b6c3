// The main window's log on its Qt widget: lines handed over in one go give
// the text and the paragraphs of one append per line, also for empty lines,
// carriage returns and line feeds inside a line; after a job, a stop and a
// close mid-job the log holds every line the window was sent, as one
// append per line gives it; the lines go to the end whatever the operator
// has selected, and a log scrolled to its end stays there.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

#include "tests/support/report_tap_view.h"
#include "tests/ui/ui_test_support.h"

using namespace uitest;

namespace {

// A plain-text edit that takes one append per line, as the log did.
struct OneAppendPerLine {
    // Each call is an append of its own, so this edit gives the text and paragraphs that a batched
    // log has to match.
    void add(const QString& line) { edit.appendPlainText(line); }
    QPlainTextEdit edit;
};

}  // namespace

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void batchGivesTheTextOfOneAppendPerLine_data();
    void batchGivesTheTextOfOneAppendPerLine();
    void jobEndStopAndCloseLeaveEveryLine_data();
    void jobEndStopAndCloseLeaveEveryLine();
    void linesGoToTheEndWhateverIsSelected();
};

// Qt Test calls this slot before the test of the same name and then runs that test once per row. A
// row holds the lines already in the log and the batch that follows them.
void TestLog::batchGivesTheTextOfOneAppendPerLine_data() {
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QStringList>("lines");
    // Starts with empty lines because a document that is still empty gets no new paragraph for
    // them. Carriage returns and line feeds stand inside a line, at its end and as a whole line,
    // where joining the batch into one text could shift the paragraph count.
    const QStringList odd = {"", "", "first after two empty", "", "line\rwith a carriage return",
                             "ends with one\r", "", "line\nwith a line feed", "crlf\r\ninside",
                             "\r\n", "탐색 포트 : COM12", ""};
    QTest::newRow("plain lines into an empty log") << QStringList{} << QStringList{"one", "two", "three"};
    QTest::newRow("empty lines into an empty log") << QStringList{} << QStringList{"", "", ""};
    QTest::newRow("odd lines into an empty log") << QStringList{} << odd;
    QTest::newRow("odd lines after earlier lines") << QStringList{"qz-jtag ready"} << odd;
    QTest::newRow("odd lines after an earlier empty line") << QStringList{""} << odd;
    QTest::newRow("after a line that ends with a carriage return") << QStringList{"cr\r"} << QStringList{"", "x"};
    QStringList many;
    // The address steps by 16 and the mask wraps it at 64 K: i = 10 gives 00A0, i = 4095 gives
    // FFF0 and i = 4096 gives 0000 again. toUpper raises the text column too, but both logs get
    // the same string.
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("F:0000-%1 : 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF |0123456789abcdef")
                    .arg(i * 16 & 0xFFFF, 4, 16, QChar('0'))
                    .toUpper();
    QTest::newRow("a verify's worth of mismatch lines") << QStringList{"flash verify"} << many;
}

void TestLog::batchGivesTheTextOfOneAppendPerLine() {
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, lines);
    AppFolder folder;
    MainWindow w;
    w.showQuietly();
    OneAppendPerLine reference;
    // Each earlier line is flushed by itself, so the batch starts from a document built paragraph
    // by paragraph like the reference.
    for (const QString& line : earlier) {
        w.core.AddLog(line.toStdString(), 0);
        w.core.FlushLog();
        reference.add(line);
    }
    int changes = 0;
    // Connected after the earlier lines are in, so the count covers the batch alone.
    connect(w.ui.meLog->document(), &QTextDocument::contentsChange, this,
            [&](int, int, int) { ++changes; });
    for (const QString& line : lines) {
        w.core.AddLog(line.toStdString(), 0);
        reference.add(line);
    }
    // AddLog may only queue the lines; nothing reaches the document before FlushLog.
    QCOMPARE(changes, 0);
    w.core.FlushLog();
    // At most one change rather than exactly one, since a batch of empty lines can leave an empty
    // document as it was.
    QVERIFY(changes <= 1);
    QCOMPARE(w.ui.meLog->toPlainText(), reference.edit.toPlainText());
    // toPlainText gives a line feed both for a paragraph end and for a line separator inside a
    // paragraph, so the count is needed to tell them apart.
    QCOMPARE(w.ui.meLog->blockCount(), reference.edit.blockCount());
}

void TestLog::jobEndStopAndCloseLeaveEveryLine_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("last");
    QTest::newRow("verify of a wrong image to its end") << "end" << "flash verify end";
    QTest::newRow("verify stopped") << "stop" << "user stop";
    QTest::newRow("window closed mid-verify") << "close" << "user stop";
}

void TestLog::jobEndStopAndCloseLeaveEveryLine() {
    QFETCH(QString, ending);
    QFETCH(QString, last);
    sim::sim_config slow;
    // The delay keeps the verify running long enough for the stop and close rows to catch it
    // midway.
    slow.slow_ms = 1;
    Desk desk(true, slow);  // the flash erased: every piece of the image differs
    QVERIFY(desk.adapter);
    desk.found();
    desk.folder.write("image.bin", pattern(32 * 200));
    desk.form.ui.edImageName->setText(desk.folder.path("image.bin"));
    OneAppendPerLine reference;
    // Log lines among the window's reports go to the reference, one append each; a report that
    // yields no line is skipped.
    test_support::report_tap_view tap(desk.form.run.main_view(), desk.form.core, [&](const platform::copy_data_struct& d) {
        if (const auto line = test_support::log_line_of(d.lpData, d.cbData)) reference.add(QString::fromStdString(*line));
    });
    desk.form.core.attach(tap);
    // The tap is a local that dies before desk does. Declared after it, this guard runs first and
    // gives the core its real view back, also when a failed QVERIFY returns early.
    struct Detach {
        MainWindow& w;
        ~Detach() { w.core.attach(w.run.main_view()); }
    } detach{desk.form};
    desk.form.showQuietly();
    QVERIFY(QTest::qWaitForWindowExposed(&desk.form.view));

    QTest::mouseClick(desk.form.ui.btnVerifyFlash, Qt::LeftButton);
    QVERIFY(desk.form.core.JtagApi != nullptr);
    if (ending != "end") {
        // Waits until the job is well under way. The close row then expects close() to return
        // false: the window refuses at first and goes away once the job has ended.
        QVERIFY(waitUntil([&] { return desk.form.ui.cgProcess->Progress() >= 8; }, kJobTimeoutMs));
        if (ending == "stop")
            QTest::mouseClick(desk.form.ui.btnStop, Qt::LeftButton);
        else
            QVERIFY(!static_cast<QWidget&>(desk.form.view).close());
    }
    QVERIFY(desk.form.waitIdle());
    QCOMPARE(desk.form.ui.meLog->toPlainText(), reference.edit.toPlainText());
    QCOMPARE(desk.form.ui.meLog->blockCount(), reference.edit.blockCount());
    QCOMPARE(desk.form.logLines().last(), last);
    // The image has 32 * 200 = 6400 bytes, which is 400 rows of 16. Each row differs and gives two
    // lines, so 800 are expected.
    if (ending == "end") QCOMPARE(desk.form.logLines().filter(QRegularExpression("^[FI]:")).size(), 2 * 32 * 200 / 16);
    if (ending == "close") {
        QVERIFY(waitUntil([&] { return !desk.form.view.isVisible(); }, kJobTimeoutMs));
        QCOMPARE(desk.form.ui.meLog->toPlainText(), reference.edit.toPlainText());
    }
}

void TestLog::linesGoToTheEndWhateverIsSelected() {
    AppFolder folder;
    MainWindow w;
    w.showQuietly();
    QVERIFY(QTest::qWaitForWindowExposed(&w.view));
    QPlainTextEdit* log = w.ui.meLog;
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("line %1").arg(i);
    for (const QString& line : lines) w.core.AddLog(line.toStdString(), 0);
    w.core.FlushLog();
    QCoreApplication::processEvents();
    // Without a scroll range the checks on the scroll position would hold trivially; 200 lines
    // have to overflow the view.
    QVERIFY(log->verticalScrollBar()->maximum() > 0);
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    // At the end: the new lines are shown.
    w.core.AddLog("at the end", 0);
    w.core.FlushLog();
    QCoreApplication::processEvents();
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    // The operator selects part of a line in the middle.
    QTextCursor selection(log->document()->findBlockByNumber(100));
    selection.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    selection.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);
    log->setTextCursor(selection);
    QCOMPARE(log->textCursor().selectedText(), QString("ne 1"));
    // Setting the cursor has scrolled block 100 into view, away from the end, so this position
    // must survive the next lines.
    const int shown = log->verticalScrollBar()->value();
    w.core.AddLog("after the selection", 0);
    w.core.AddLog("", 0);
    w.core.AddLog("last", 0);
    w.core.FlushLog();
    QCoreApplication::processEvents();
    QCOMPARE(log->toPlainText(), lines.join('\n') + "\nat the end\nafter the selection\n\nlast");
    QCOMPARE(log->textCursor().selectedText(), QString("ne 1"));
    QCOMPARE(log->verticalScrollBar()->value(), shown);
}

int main(int argc, char** argv) { return uitest::runUiTests<TestLog>(argc, argv); }

#include "tst_log.moc"
