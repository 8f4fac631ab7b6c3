// Form-level behaviour without a worker: gauge, report kinds, config.ini and
// the picker, image file checks, the dialogs' forms, splash clicks, the error
// box of the event loop.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>

#include "tests/ui/ui_test_support.h"
#include "ui/core/module_update.h"
#include "ui/core/search_device.h"
#include "ui/qt/TCGauge.h"
#include "ui/qt/module_update_view.h"
#include "ui/qt/qt_front_end.h"
#include "ui/qt/search_device_view.h"

using namespace uitest;

namespace {

// Types a name into the file dialog's name field and confirms, as an operator does.
void typeFileName(QFileDialog* dialog, const QString& name) {
    // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog has no such
    // child. A failed QVERIFY here leaves only this helper, not the calling test.
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(field != nullptr);
    field->setText(name);
    // accept() is protected in QFileDialog, hence the call through QDialog.
    static_cast<QDialog*>(dialog)->accept();
}

// The control of that name on the forms.
ui_core::control controlNamed(const QString& name) {
    // Walks the enum values from 0 up to and including Label5. A control placed after Label5 in
    // the enum would not be found until this bound is moved.
    for (int i = 0; i <= static_cast<int>(ui_core::control::Label5); ++i) {
        const auto c = static_cast<ui_core::control>(i);
        if (name == QLatin1String(ui_core::control_name(c))) return c;
    }
    // An unknown name gives form instead of an error, so a caller that misspells a name would
    // address the form itself.
    return ui_core::control::form;
}

}  // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void gaugeRepaintsOnlyOnNewPercent();

    // Qt Test pairs this with mainControls() by the _data suffix and runs that test once for each
    // row.
    void mainControls_data();
    void mainControls();
    void mainTabOrder();


    void pickerCancelledChangesNothing();
    void pickerConfirmedSavesAndTypedPathDoesNot();
    void configWriteFailureShowsErrorBox();
    void exceptionAtEventLoopShowsErrorBox();


    void dialogForms();
    void enterPressesNoDialogButton();
    void readOnlyEditsShowTheStart();

    void splashClicks();
    void missingControlIsLoud();
};

void TestForms::gaugeRepaintsOnlyOnNewPercent() {
    TCGauge gauge;
    gauge.setMaxValue(1000);
    const int before = gauge.repaintRequests();
    // From 0 to 1000 the percentage moves at 10, 20 and so on up to 1000, which makes 100 changes
    // for 1001 calls. Progress 0 is 0 percent already and asks for nothing.
    for (int i = 0; i <= 1000; ++i) gauge.setProgress(i);
    QCOMPARE(gauge.repaintRequests() - before, 100);
    // A maximum of 0 leaves no range to take a percentage of; it must not ask for a repaint
    // either.
    gauge.setMaxValue(0);
    QCOMPARE(gauge.repaintRequests() - before, 100);
    gauge.setMaxValue(2000);  // 1000 of 2000: the percentage changes once
    QCOMPARE(gauge.repaintRequests() - before, 101);
    QCOMPARE(gauge.percentDone(), 50);
}

// One row for each control. The geometry is relative to the control's parent, which is why
// edDeviceName and edImageName can have nearly the same position: they lie in different boxes.
// caption is compared only for buttons and group boxes, and readOnly only for line edits, so in
// other rows these columns are fillers.
void TestForms::mainControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("edDeviceName") << "edDeviceName" << QRect(68, 17, 121, 18) << "" << true;
    QTest::newRow("edPortName") << "edPortName" << QRect(225, 17, 104, 18) << "" << true;
    QTest::newRow("edDevFunc") << "edDevFunc" << QRect(68, 34, 397, 18) << "" << true;
    QTest::newRow("edImageName") << "edImageName" << QRect(68, 18, 469, 18) << "" << false;
    QTest::newRow("edFlashModel") << "edFlashModel" << QRect(68, 40, 469, 18) << "" << false;
    QTest::newRow("edFlashInfo") << "edFlashInfo" << QRect(68, 57, 469, 18) << "" << false;
    QTest::newRow("edCurrentState") << "edCurrentState" << QRect(68, 84, 469, 18) << "" << true;
    QTest::newRow("btnSearchDevice")
        << "btnSearchDevice" << QRect(480, 17, 73, 35) << "장치 찾기" << false;
    QTest::newRow("btnSelectModule")
        << "btnSelectModule" << QRect(552, 17, 73, 35) << "모듈 선택" << false;
    QTest::newRow("btnSelectImageName")
        << "btnSelectImageName" << QRect(544, 16, 81, 26) << "파일찾기" << false;
    QTest::newRow("btnWriteFlash") << "btnWriteFlash" << QRect(544, 45, 81, 26) << "쓰기" << false;
    QTest::newRow("btnVerifyFlash")
        << "btnVerifyFlash" << QRect(544, 75, 81, 26) << "검사" << false;
    QTest::newRow("btnStop") << "btnStop" << QRect(544, 105, 81, 26) << "중지" << false;
    QTest::newRow("cbTRXDebug") << "cbTRXDebug" << QRect(368, 16, 97, 17) << "통신 디버그" << false;
    QTest::newRow("cgProcess") << "cgProcess" << QRect(68, 104, 469, 25) << "" << false;
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(5, 80, 636, 137) << "[타켓 플래쉬 정보]"
                               << false;
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(4, 6, 637, 67) << "[ 장치 ]" << false;
    QTest::newRow("meLog") << "meLog" << QRect(6, 224, 633, 257) << "" << false;
}

void TestForms::mainControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, readOnly);
    AppFolder folder;
    MainWindow w;
    QCOMPARE(w.view.windowTitle(), QString("ZAZUZAD V1.0"));
    // Looks the control up by object name, so renaming a widget breaks its row even if nothing on
    // screen changes.
    auto* control = w.view.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    // The kind of the widget decides what is compared. QAbstractButton covers the push buttons and
    // the check box alike; a control that fits none of the branches, such as the gauge, is checked
    // for its geometry only.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->isReadOnly(), readOnly);
        QVERIFY(!edit->hasFrame());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QCOMPARE(button->text(), caption);
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
        QCOMPARE(box->title(), caption);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // 0 means no limit for QPlainTextEdit, so old log lines are not dropped.
        QCOMPARE(memo->maximumBlockCount(), 0);
    }
}

// Follows Qt's focus chain, which is a ring, from edImageName and notes the 14 widgets that Tab
// can reach. Widgets with the policy NoFocus, such as labels and boxes, are in the chain too and
// have to be stepped over.
void TestForms::mainTabOrder() {
    AppFolder folder;
    MainWindow form;
    QStringList order;
    QWidget* w = form.ui.edImageName;
    for (int i = 0; i < 14; ++i) {
        order << w->objectName();
        w = w->nextInFocusChain();
        while (w && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    }
    QCOMPARE(order, (QStringList{"edImageName", "btnSelectImageName", "btnWriteFlash",
                                 "btnVerifyFlash", "btnStop", "edFlashModel", "edFlashInfo",
                                 "edDeviceName", "btnSearchDevice", "edDevFunc", "btnSelectModule",
                                 "cbTRXDebug", "edPortName", "meLog"}));
    // Explains why this field is not in the list above: it can't take the focus at all.
    QCOMPARE(form.ui.edCurrentState->focusPolicy(), Qt::NoFocus);
}

void TestForms::pickerCancelledChangesNothing() {
    AppFolder folder;
    const QByteArray ini = "[File]\r\nImageName=" + folder.path("old.bin").toUtf8() + "\r\n";
    // Written before the window is built, because the image name is read from config.ini during
    // construction.
    folder.write("config.ini", ini);
    MainWindow form;
    QCOMPARE(form.ui.edImageName->text(), folder.path("old.bin"));
    QString title, shownName, shownFolder;
    // The handler copies what it needs into locals, since the dialog is not available once the
    // click has returned.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        shownName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    form.core.btnSelectImageNameClick();
    QCOMPARE(title, QString("플래쉬 이미지 파일"));
    // The dialog opens on the current path.
    QCOMPARE(shownName, QString("old.bin"));
    // Both sides go through QDir so that two spellings of the same folder compare equal.
    QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(form.ui.edImageName->text(), folder.path("old.bin"));
    QFile file(folder.path("config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, line ends included, so a cancelled picker must not reformat the
    // file.
    QCOMPARE(file.readAll(), ini);
}

void TestForms::pickerConfirmedSavesAndTypedPathDoesNot() {
    AppFolder folder;
    const QString chosen = folder.path("not-yet-there.bin");
    {
        // The inner block ends this window's life before the second one is built, as at a restart
        // of the program. Both use the same folder and so the same config.ini.
        MainWindow form;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            // The chosen file does not exist; the picker has to accept the name all the same.
            typeFileName(dialog, chosen);
        });
        form.core.btnSelectImageNameClick();
        QCOMPARE(form.ui.edImageName->text(), chosen);
        // An emptied field opens the picker on an empty name, not the last choice.
        form.ui.edImageName->clear();
        // Starts as a non-empty marker: if the handler never ran, the comparison with an empty
        // string below would fail instead of passing by accident.
        QString shownName = "unset";
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            shownName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            dialog->reject();
        });
        form.core.btnSelectImageNameClick();
        QCOMPARE(shownName, QString());
        // Set in the field only, with no picker, so the restarted window must still come up with
        // the name chosen earlier.
        form.ui.edImageName->setText("/typed/by/hand.bin");
    }
    MainWindow restarted;
    QCOMPARE(restarted.ui.edImageName->text(), chosen);
}

void TestForms::configWriteFailureShowsErrorBox() {
    AppFolder folder;
    // Has to be in place before the picker is confirmed, as that is when config.ini gets written.
    QVERIFY(QDir().mkpath(folder.path("config.ini")));  // a folder cannot be written as a file
    MessageRecorder boxes;
    MainWindow form;
    form.showQuietly();
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        typeFileName(dialog, folder.path("image.bin"));
    });
    // Through the event loop, where the error box is shown.
    QTest::mouseClick(form.ui.btnSelectImageName, Qt::LeftButton);
    // QCOMPARE wants the same type on both sides, hence the size_t.
    QCOMPARE(boxes.messages.size(), std::size_t(1));
    QCOMPARE(boxes.messages[0].kind, MessageKind::Error);
    QCOMPARE(boxes.messages[0].text, "Unable to write to " + folder.path("config.ini"));
    QCOMPARE(boxes.messages[0].title,
             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The failed save does not undo the choice: the field keeps the new name.
    QCOMPARE(form.ui.edImageName->text(), folder.path("image.bin"));
}

namespace {
// Throws from inside event(), the way a faulty handler would. QEvent::User raises a standard
// exception with a text; the next type raises a plain int, which a catch of std::exception would
// miss.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("raised in a handler");
        if (e->type() == QEvent::User + 1) throw 42;
        // Other events must go on to QObject, or the object would lose its normal event handling.
        return QObject::event(e);
    }
};
}  // namespace

void TestForms::exceptionAtEventLoopShowsErrorBox() {
    MessageRecorder boxes;
    Thrower thrower;
    QEvent first(QEvent::User);
    QEvent second(static_cast<QEvent::Type>(QEvent::User + 1));
    // sendEvent() delivers at once through the application's notify(), so both exceptions have
    // been dealt with when the boxes are compared. Neither may reach this function.
    QCoreApplication::sendEvent(&thrower, &first);
    QCoreApplication::sendEvent(&thrower, &second);
    // The int carries no text, so its box is empty, but it must appear.
    QCOMPARE(boxes.texts(), (QStringList{"raised in a handler", ""}));
    QCOMPARE(boxes.messages[0].kind, MessageKind::Error);
}

void TestForms::dialogForms() {
    AppFolder folder;
    MainWindow mainWindow;
    MainView& form = mainWindow.view;
    QtFrontEnd fe(&form);
    ui_core::TfrmSearchDevice searchCore(fe, 0);
    SearchDeviceView search(searchCore, &form);
    searchCore.attach(search);
    searchCore.FormCreate();
    QCOMPARE(search.windowTitle(), QString("장치 찾기"));
    QCOMPARE(search.size(), QSize(505, 90));
    QCOMPARE(search.minimumSize(), search.maximumSize());
    QCOMPARE(search.ui.cgProcess->geometry(), QRect(8, 28, 489, 25));
    QCOMPARE(search.ui.btnStop->geometry(), QRect(422, 59, 75, 25));
    QCOMPARE(search.ui.btnStop->text(), QString("중지"));
    QCOMPARE(search.ui.lbMsg->text(), QString("진행 상태"));
    QVERIFY(search.ui.lbMsg->font().bold());
    QCOMPARE(search.tmProcess->interval(), 100);
    QVERIFY(search.tmProcess->isActive());

    ui_core::TfrmModuleUpdate moduleCore(fe, {});
    ModuleUpdateView module(moduleCore, &form);
    moduleCore.attach(module);
    QCOMPARE(module.windowTitle(), QString("모듈 업데이트"));
    QCOMPARE(module.pos(), QPoint(293, 176));
    QCOMPARE(module.ui.GroupBox1->size(), QSize(241, 305));
    QCOMPARE(module.ui.GroupBox2->size(), QSize(601, 105));
    QCOMPARE(module.ui.GroupBox3->size(), QSize(604, 81));
    QCOMPARE(module.ui.btnWriteFlash->size(), QSize(81, 43));
    QCOMPARE(module.ui.btnStop->size(), QSize(81, 43));
    QCOMPARE(module.ui.btnClose->size(), QSize(169, 44));
    QVERIFY(module.ui.edCurrentState->isReadOnly());
    QCOMPARE(module.ui.edCurrentState->focusPolicy(), Qt::NoFocus);
    QStringList order;
    QWidget* w = module.ui.lbModuleList;
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order,
             (QStringList{"lbModuleList", "meModuleInfo", "btnClose", "btnWriteFlash", "btnStop"}));

    ui_core::TfrmSplash splashCore(fe);
    SplashView splash(splashCore, &form);
    splashCore.attach(splash);
    splashCore.FormCreate();
    QCOMPARE(splash.size(), QSize(797, 561));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.palette().color(QPalette::Window), QColor(Qt::blue));
    QCOMPARE(splash.ui.Label1->text(), QString("WDX : Varnoc & MIV Project"));
    QCOMPARE(splash.ui.Label2->text(), QString("클릭하면 프로그램이 시작됩니다."));
    QCOMPARE(splash.ui.Label3->text(), QString("VO-DIZI-DED V1.0"));
    QVERIFY(splash.ui.Label2->font().underline() && splash.ui.Label5->font().underline());
    QCOMPARE(splash.ui.Label5->pos(), QPoint(632, 464));
}

// A QDialog passes Enter on to its default button, and push buttons in a dialog become candidates
// for that by themselves. Here Enter must press nothing, or a stray key could start a write, stop
// a search or close the window.
void TestForms::enterPressesNoDialogButton() {
    AppFolder folder;
    // One module with both its files gives the list an entry, so that the keys are sent to a list
    // that has something in it.
    folder.write("vozuzize/m/module.info", "m\n");
    folder.write("vozuzize/m/module.bin", QByteArray(32, '\x01'));
    MainWindow mainWindow;
    MainView& form = mainWindow.view;
    QtFrontEnd fe(&form);
    ui_core::TfrmModuleUpdate moduleCore(fe, {});
    ModuleUpdateView module(moduleCore, &form);
    moduleCore.attach(module);
    // Must come before ListModules(), which then looks in the temporary folder that holds the
    // module written above.
    moduleCore.AppPath = mainWindow.core.AppPath;
    moduleCore.ListModules();
    // The spies are connected before the keys are sent and count every click, including one caused
    // by the keyboard.
    QSignalSpy closeClicked(module.ui.btnClose, &QPushButton::clicked);
    QSignalSpy writeClicked(module.ui.btnWriteFlash, &QPushButton::clicked);
    module.show();
    QVERIFY(QTest::qWaitForWindowExposed(&module));
    module.ui.lbModuleList->setFocus();
    QTest::keyClick(module.ui.lbModuleList, Qt::Key_Return);
    // Return and the keypad's Enter are different keys in Qt, so both are tried.
    QTest::keyClick(module.ui.lbModuleList, Qt::Key_Enter);
    QCOMPARE(closeClicked.count(), 0);
    QCOMPARE(writeClicked.count(), 0);
    QVERIFY(module.isVisible());

    ui_core::TfrmSearchDevice searchCore(fe, 0);
    SearchDeviceView search(searchCore, &form);
    searchCore.attach(search);
    QSignalSpy stopClicked(search.ui.btnStop, &QPushButton::clicked);
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // Sent to the dialog itself, since that is where a default button would be pressed from.
    QTest::keyClick(&search, Qt::Key_Return);
    QCOMPARE(stopClicked.count(), 0);
    QVERIFY(search.isVisible());
}

// QLineEdit::setText() leaves the cursor at the end, and painting then scrolls a long text so that
// its start is hidden. Read-only fields must show the start instead, whichever way the text was
// set.
void TestForms::readOnlyEditsShowTheStart() {
    AppFolder folder;
    MainWindow mainWindow;
    mainWindow.showQuietly();
    MainView& form = mainWindow.view;
    QtFrontEnd fe(&form);
    ui_core::TfrmModuleUpdate moduleCore(fe, {});
    ModuleUpdateView module(moduleCore, &form);
    moduleCore.attach(module);
    module.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form) && QTest::qWaitForWindowExposed(&module));
    // Wider than the widest of them, the state lines.
    const QString longText =
        QString("/dev/serial/by-id/usb-VO-DIZI-DED_JTAG_Adapter_0123456789ABCDEF-if00-port0")
            .repeated(3);
    QStringList names;
    // Each window appears twice in its pair: as a widget, to find its fields, and as the view
    // interface, through which a core sets texts.
    const std::pair<QWidget*, QtWindowView*> windows[] = {{&form, &form}, {&module, &module}};
    for (const auto& [window, view] : windows) {
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            // findChildren() goes down the whole tree, and the module dialog is a child of the
            // main form. Without the window() test its fields would be counted under the main form
            // as well.
            if (!edit->isReadOnly() || edit->window() != window) continue;
            names << window->objectName() + "." + edit->objectName();
            // Typed by the toolkit, and set by a core through its view.
            for (int byView = 0; byView < 2; ++byView) {
                // Begins each pass with a short text that has been painted, so that no scroll
                // position is carried over from the pass before.
                edit->setText("short");
                edit->grab();
                if (byView == 0) {
                    edit->setText(longText);
                } else {
                    // The view takes an enum value and not a widget, so the object name is turned
                    // back into one.
                    const ui_core::control c = controlNamed(edit->objectName());
                    view->set_text(c, longText.toStdString());
                }
                edit->grab();  // the scroll is settled by painting
                // Guards the check that follows: a text that fits would never scroll, and the
                // check would pass without proving anything.
                QVERIFY2(edit->fontMetrics().horizontalAdvance(longText) > edit->width(),
                         qPrintable(names.last()));
                // The character at the left edge is the first one.
                QVERIFY2(edit->cursorPositionAt(QPoint(4, edit->height() / 2)) == 0,
                         qPrintable(names.last() + (byView ? " (view)" : "")));
            }
        }
    }
    // The same through the dialog's core, as a worker's status sets it.
    module.ui.edCurrentState->setText("short");
    moduleCore.SetState(longText.toStdString());
    module.ui.edCurrentState->grab();
    QCOMPARE(module.ui.edCurrentState->cursorPositionAt(
                 QPoint(4, module.ui.edCurrentState->height() / 2)),
             0);
    // Sorted so that the comparison does not depend on the order of the widgets. Names are added
    // once per field, outside the two passes; a new read-only field must be added to the list.
    names.sort();
    QCOMPARE(names, (QStringList{"frmMain.edCurrentState", "frmMain.edDevFunc",
                                 "frmMain.edDeviceName", "frmMain.edPortName",
                                 "frmModuleUpdate.edCurrentState"}));
}

void TestForms::splashClicks() {
    AppFolder folder;
    MainWindow form;
    SplashView& splash = *form.splashView;
    QStringList opened;
    setUrlOpener([&](const QString& address) { opened << address; });
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QVERIFY(!splash.ui.Label5->text().contains("://"));
    for (QLabel* label : {splash.ui.Label1, splash.ui.Label2, splash.ui.Label3, splash.ui.Label4}) {
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY2(splash.isVisible(), qPrintable(label->objectName()));
    }
    QTest::mouseClick(splash.ui.Label5, Qt::LeftButton);
    QTest::mouseClick(splash.ui.Label5, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].endsWith(splash.ui.Label5->text()));
    QVERIFY(splash.isVisible());
    // Only the left button clicks: other buttons neither open nor close.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(splash.ui.Label5, button);
        QTest::mouseClick(splash.ui.Image1, button, {}, QPoint(400, 300));
        QTest::mouseClick(&splash, button, {}, QPoint(3, 3));
    }
    QCOMPARE(opened.size(), 2);
    QVERIFY(splash.isVisible());
    QTest::mouseClick(splash.ui.Image1, Qt::LeftButton, {}, QPoint(400, 300));
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.result(), ui_core::mrCancel);
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(3, 3));  // the margin
    QVERIFY(!splash.isVisible());
    setUrlOpener({});
}

namespace {
// A core whose click asks its view for whatever the test names.
class AskingCore : public ui_core::window_core {
public:
    using window_core::window_core;
    std::function<void(ui_core::window_view&)> ask;
    void ProcessCopyData(const void*, std::uint32_t) override {}

protected:
    void on_click(ui_core::control) override { ask(*view_); }
};
}  // namespace

void TestForms::missingControlIsLoud() {
    using ui_core::control;
    using ui_core::window_view;
    AppFolder folder;
    MessageRecorder boxes;
    MainWindow mainWindow;
    MainView& form = mainWindow.view;
    struct Row {
        const char* name;
        std::function<std::unique_ptr<QtWindowView>(ui_core::window_core&)> make;
        std::function<void(window_view&)> ask;
        const char* message;
    };
    const Row rows[] = {
        {"main window's text", [](ui_core::window_core& c) { return std::make_unique<MainView>(c); },
         [](window_view& v) { v.text(control::lbMsg); }, "no such control: lbMsg"},
        {"search dialog's list",
         [&](ui_core::window_core& c) { return std::make_unique<SearchDeviceView>(c, &form); },
         [](window_view& v) { v.set_items(control::lbModuleList, {}); }, "no such control: lbModuleList"},
        {"module dialog's timer",
         [&](ui_core::window_core& c) { return std::make_unique<ModuleUpdateView>(c, &form); },
         [](window_view& v) { v.set_timer(control::tmProcess, 100); }, "no such control: tmProcess"},
        {"splash's gauge",
         [&](ui_core::window_core& c) { return std::make_unique<SplashView>(c, &form); },
         [](window_view& v) { v.set_gauge_progress(control::cgProcess, 1); }, "no such control: cgProcess"},
    };
    for (const Row& row : rows) {
        AskingCore core(frontEnd());
        const std::unique_ptr<QtWindowView> view = row.make(core);
        QString raised;
        try {
            row.ask(*view);
        } catch (const ui_core::missing_control& e) {
            raised = e.what();
        }
        QVERIFY2(raised == row.message, row.name);
    }
    // Asked by a rule, it is shown in the error box like every rule's error.
    AskingCore core(frontEnd());
    ModuleUpdateView module(core, &form);
    core.attach(module);
    core.ask = [](window_view& v) { v.set_text(control::edDeviceName, "x"); };
    module.ui.btnClose->click();
    QCOMPARE(boxes.texts(), QStringList{"no such control: edDeviceName"});
    QCOMPARE(boxes.messages[0].kind, MessageKind::Error);
}

int main(int argc, char** argv) { return runUiTests<TestForms>(argc, argv); }

#include "tst_forms.moc"
