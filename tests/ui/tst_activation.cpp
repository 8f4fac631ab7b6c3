// The first activation: the splash shown once over the main window, then
// the adapter search; later activations do nothing.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "tests/ui/ui_test_support.h"
#include "ui/core/search_device.h"

using namespace uitest;

class TestActivation : public QObject {
    Q_OBJECT
private slots:
    void splashOnceThenSearch();
};

void TestActivation::splashOnceThenSearch() {
    AppFolder folder;
    MessageRecorder boxes;
    auto adapter = startSim();
    QVERIFY(adapter);
    PortList ports({adapter->slave_path()});
    MainWindow w;
    MainView& form = w.view;
    SplashView& splash = *w.splashView;
    QCOMPARE(ui_core::frmSplash, w.splash);

    int splashShown = 0;
    bool splashVisible = false, searchSeenAfterSplash = false, overMain = false;
    QPoint offCentre(-1000, -1000);
    Watch watch([&] {
        if (splash.isVisible() && !splashVisible) {
            ++splashShown;
            overMain = splash.isModal() && splash.parentWidget() == &form;
            offCentre = splash.frameGeometry().center() - form.frameGeometry().center();
            // Another activation while the splash is up must not start again.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&form, &activate);
            QTest::mouseClick(splash.ui.Image1, Qt::LeftButton, {}, QPoint(300, 300));
        }
        splashVisible = splash.isVisible();
        if (ui_core::frmSearchDevice != nullptr && splashShown == 1 && !splashVisible)
            searchSeenAfterSplash = true;
    });
    form.show();
    QVERIFY(uitest::waitUntil([&] { return w.core.FirstActivate == 0; }, 10000));
    QCOMPARE(splashShown, 1);
    QVERIFY(overMain);
    // Centred over the main window's outer bounds, to a pixel of rounding.
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QString("off by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(searchSeenAfterSplash);
    QCOMPARE(form.ui.edPortName->text(), QString::fromStdString(adapter->slave_path()));
    QCOMPARE(form.ui.meLog->toPlainText().split('\n').last(), QString("qz-jtag ready"));

    // Later activations show nothing again.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&form, &activate);
    QTest::qWait(50);
    QCOMPARE(splashShown, 1);
    QVERIFY(ui_core::frmSearchDevice == nullptr);
    QVERIFY(boxes.messages.empty());
}

int main(int argc, char** argv) { return uitest::runUiTests<TestActivation>(argc, argv); }

#include "tst_activation.moc"
