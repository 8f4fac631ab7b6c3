// The program folder, the image and the module folders named as on a
// Korean desk (Hangul, Hanja, a mix with Latin letters and blanks, a path of
// more than 300 characters), through the Qt windows: the image chosen in the
// file dialog, kept in config.ini over a restart, written and verified; a
// module of that name listed, described and written.
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/support/path_names.h"
#include "tests/ui/ui_test_support.h"
#include "ui/core/module_update.h"
#include "ui/qt/module_update_view.h"

using namespace uitest;

namespace {

QString qt(const std::string& utf8) { return QString::fromStdString(utf8); }

// A program folder of the row's name inside a fresh temporary folder,
// standing in for the program's own folder while it lives.
struct NamedProgramFolder {
    // The path ends with a slash, so a file name can be added to it directly.
    explicit NamedProgramFolder(const QString& relative) : path(root.path() + '/' + relative + '/') {
        QDir().mkpath(path);
        setProgramFolderForTests(path);
    }
    // Runs before the members are destroyed, so the override ends before root removes the folder.
    ~NamedProgramFolder() { setProgramFolderForTests(QString()); }
    // Makes the parent folders first, so a name such as "vozuzize/x/module.bin" works. A failed
    // QVERIFY marks the test as failed but returns only from this function.
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path + name).absolutePath());
        QFile file(path + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Must stay declared before path: members are built in this order, and the initialiser of path
    // reads root.path().
    QTemporaryDir root;
    QString path;
};

}  // namespace

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void imageChosenKeptWrittenAndVerified_data();
    void imageChosenKeptWrittenAndVerified();
    void moduleListedDescribedAndWritten_data();
    void moduleListedDescribedAndWritten();
};

// One table serves both tests: the image test fetches folder and file, the module test folder and
// module.
static void namesTable() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("module");
    for (const test_support::path_name_case& row : test_support::korean_path_cases())
        QTest::newRow(row.name) << qt(row.folder) << qt(row.file) << qt(row.module);
}

void TestPaths::imageChosenKeptWrittenAndVerified_data() { namesTable(); }

void TestPaths::imageChosenKeptWrittenAndVerified() {
    QFETCH(QString, folder);
    QFETCH(QString, file);
    NamedProgramFolder program(folder);
    MessageRecorder boxes;
    auto adapter = startSim();
    QVERIFY(adapter);
    PortList ports({adapter->slave_path()});
    const QString image = program.path + file;
    // The row's length depends on the temporary folder too, so the test makes sure that the whole
    // path really exceeds 300 characters.
    if (QString(QTest::currentDataTag()) == "over_300_characters") QVERIFY(image.size() > 300);
    const QByteArray bytes = pattern(5000);
    program.write(file, bytes);
    {
        // This window lives only inside the block. It is gone before the second one is built, so
        // the path there must come from what was stored.
        MainWindow w;
        w.showQuietly();
        // Registered before the click below, because that call does not return until the dialog
        // has been closed.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(image);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        w.core.btnSelectImageNameClick();
        QCOMPARE(w.ui.edImageName->text(), image);
    }
    // The next start shows the path again, and writes and verifies with it.
    MainWindow w;
    // Checked before the window is shown: building it is enough to restore the path.
    QCOMPARE(w.ui.edImageName->text(), image);
    w.showQuietly();
    w.found(qt(adapter->slave_path()));
    QTest::mouseClick(w.ui.btnWriteFlash, Qt::LeftButton);
    QVERIFY(w.waitIdle());
    QCOMPARE(w.ui.edCurrentState->text(), QString("flash write end"));
    const std::vector<std::uint8_t> flash = adapter->flash();
    // The flash may be larger than the image, so only its first 5000 bytes are compared.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), bytes.size()), bytes);
    // Taken before the verify, so the search for mismatch lines starts behind the output of the
    // write.
    const int from = w.ui.meLog->blockCount();
    QTest::mouseClick(w.ui.btnVerifyFlash, Qt::LeftButton);
    QVERIFY(w.waitIdle());
    QCOMPARE(w.ui.edCurrentState->text(), QString("flash verify end"));
    QCOMPARE(mismatchLines(w, from), QStringList{});
    QVERIFY(boxes.messages.empty());
}

void TestPaths::moduleListedDescribedAndWritten_data() { namesTable(); }

void TestPaths::moduleListedDescribedAndWritten() {
    QFETCH(QString, folder);
    QFETCH(QString, module);
    NamedProgramFolder program(folder);
    MessageRecorder boxes;
    sim::sim_config moduleState;
    moduleState.state = 2;
    auto adapter = startSim(moduleState);
    QVERIFY(adapter);
    PortList ports({adapter->slave_path()});
    const QByteArray image = pattern(300);
    // The text is put together in UTF-8, with the folder's own name in it, so the description
    // proves both the path and the decoding.
    program.write("vozuzize/" + module + "/module.info", "모듈 설명: " + module.toUtf8() + "\n");
    program.write("vozuzize/" + module + "/module.bin", image);
    MainWindow w;
    w.showQuietly();
    w.found(qt(adapter->slave_path()));
    QStringList listed;
    QString description;
    bool clicked = false;
    Watch watch([&] {
        ModuleUpdateView* view = moduleView();
        // clicked keeps the list from being collected twice, which would break the compare with a
        // single name.
        if (view == nullptr || !view->isVisible() || clicked) return;
        for (int i = 0; i < view->ui.lbModuleList->count(); ++i) listed << view->ui.lbModuleList->item(i)->text();
        description = view->ui.meModuleInfo->toPlainText();
        // The list and the description are read before this click, while the dialog is still at
        // rest.
        QTest::mouseClick(view->ui.btnWriteFlash, Qt::LeftButton);
        clicked = true;
    });
    // Nothing in the watch closes the dialog; it ends by itself after the write, and only then
    // does this call return.
    w.core.btnSelectModuleClick();
    QCOMPARE(listed, QStringList{module});
    QCOMPARE(description, "모듈 설명: " + module);
    QVERIFY(w.logLines().contains("module write end"));
    const std::vector<std::uint8_t> memory = adapter->module_memory();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(memory.data()), image.size()), image);
    // Neither the names nor the write may have raised a message box.
    QVERIFY(boxes.messages.empty());
}

int main(int argc, char** argv) { return uitest::runUiTests<TestPaths>(argc, argv); }

#include "tst_paths.moc"
