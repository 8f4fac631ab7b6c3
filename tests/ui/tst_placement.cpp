// Where the windows come up on a desktop whose window manager frames them:
// the splash centred over the main window's outer bounds. Run on its own
// virtual display by run-with-wm.
#include "tests/ui/ui_test_support.h"

using namespace uitest;

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void splashCentredOverFramedMainWindow();
};

void TestPlacement::splashCentredOverFramedMainWindow() {
    AppFolder folder;
    MessageRecorder boxes;
    PortList ports({});
    MainWindow w;
    MainView& form = w.view;
    SplashView& splash = *w.splashView;

    // The window manager frames the window and places the splash in its
    // own time: wait until the splash has stood centred for a while.
    QElapsedTimer centredFor, shownFor;
    QRect mainOuter, mainInner, splashOuter;
    bool centred = false;
    Watch watch([&] {
        if (!splash.isVisible()) return;
        if (!shownFor.isValid()) shownFor.start();
        mainOuter = form.frameGeometry();
        mainInner = form.geometry();
        splashOuter = splash.frameGeometry();
        const QPoint off = splashOuter.center() - mainOuter.center();
        const bool now = mainInner.top() > mainOuter.top() && qAbs(off.x()) <= 1 &&
                         qAbs(off.y()) <= 1;
        if (now && !centredFor.isValid()) centredFor.start();
        if (!now) centredFor.invalidate();
        if ((centredFor.isValid() && centredFor.elapsed() > 500) || shownFor.elapsed() > 10000) {
            centred = centredFor.isValid();
            static_cast<QWidget&>(splash).close();
        }
    });
    form.show();
    QVERIFY(uitest::waitUntil([&] { return w.core.FirstActivate == 0; }, 20000));
    const QString seen = QString("main window %1,%2 %3x%4 (client %5,%6), splash %7,%8 %9x%10")
                             .arg(mainOuter.x()).arg(mainOuter.y())
                             .arg(mainOuter.width()).arg(mainOuter.height())
                             .arg(mainInner.x()).arg(mainInner.y())
                             .arg(splashOuter.x()).arg(splashOuter.y())
                             .arg(splashOuter.width()).arg(splashOuter.height());
    QVERIFY2(mainInner.top() > mainOuter.top(), qPrintable("no frame: " + seen));
    QVERIFY2(centred, qPrintable(seen));
}

int main(int argc, char** argv) { return runUiTests<TestPlacement>(argc, argv); }

#include "tst_placement.moc"
