// The toolkit's own texts (the file dialog, the message boxes' buttons)
// follow the desktop's language; ctest runs this once with a Korean and
// once with the plain C locale.
#include <QDialogButtonBox>
#include <QLabel>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "tests/ui/ui_test_support.h"
#include "ui/qt/message_boxes.h"

using namespace uitest;

namespace {

bool korean() { return QLocale::system().language() == QLocale::Korean; }

}  // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void localeIsTheDesktops();
    void messageBoxButton();
    void fileDialogTexts();
};

void TestLanguage::localeIsTheDesktops() {
    // The locale named by the environment, whether or not the C library has it.
    const QByteArray lang = qgetenv("LC_ALL").isEmpty() ? qgetenv("LANG") : qgetenv("LC_ALL");
    QCOMPARE(korean(), lang.startsWith("ko_KR"));
}

void TestLanguage::messageBoxButton() {
    QString okText, okTextOfErrorBox;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        okText = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    showMessage(QStringLiteral("모듈 이미지가 없습니다."));
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        okTextOfErrorBox = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    showErrorBox(QStringLiteral("Cannot open file /nowhere"));
    QCOMPARE(okText, korean() ? QString("확인") : QString("OK"));
    QCOMPARE(okTextOfErrorBox, okText);
}

void TestLanguage::fileDialogTexts() {
    AppFolder folder;
    MainWindow w;
    w.core.FirstActivate = 0;  // no splash or search in this test
    QStringList texts;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            texts << dialog->findChild<QLabel*>(name)->text();
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        texts << buttons->button(QDialogButtonBox::Cancel)->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    w.core.btnSelectImageNameClick();
    QCOMPARE(texts.size(), 4);
    if (korean())
        QCOMPARE(texts, (QStringList{"다음에서 찾기:", "파일 이름(&N):", "파일 형식:", "취소"}));
    else
        QCOMPARE(texts, (QStringList{"Look in:", "File &name:", "Files of type:", "Cancel"}));
}

int main(int argc, char** argv) { return runUiTests<TestLanguage>(argc, argv); }

#include "tst_language.moc"
