// The splash form and its clicks.
#include "formSplash.h"

#include <QMouseEvent>
#include <QShowEvent>

#include "app_support.h"
#include "main.h"
#include "web_page.h"

TfrmSplash* frmSplash = nullptr;

const char* const kSplashCredit = "Flash writer and module updater for the VO-DIZI-DED adapter";

namespace {

QString withoutScheme(const QString& address) {
    const qsizetype mark = address.indexOf(QStringLiteral("://"));
    return mark < 0 ? address : address.mid(mark + 3);
}

// The window manager's frame around a window: title bar and borders.
QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

}  // namespace

TfrmSplash::TfrmSplash(QWidget* Owner) : QDialog(Owner) {
    if (frmSplash == nullptr) frmSplash = this;
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(formFont(13));
    setFixedSize(size());
    QPalette blue = palette();
    blue.setColor(QPalette::Window, Qt::blue);
    setPalette(blue);
    setAutoFillBackground(true);
    ui.Label4->setText(QString::fromUtf8(kSplashCredit));
    ui.Label5->setText(withoutScheme(QString::fromUtf8(WebPageAddress)));
    ui.Label5->setCursor(Qt::PointingHandCursor);
    QPalette white = palette();
    white.setColor(QPalette::WindowText, Qt::white);
    for (QLabel* label : {ui.Label1, ui.Label2, ui.Label3, ui.Label4, ui.Label5}) {
        label->setPalette(white);
        // The form's family with the label's own weight and underline.
        QFont labelFont = formFont(13);
        labelFont.setBold(label->font().bold());
        labelFont.setUnderline(label->font().underline());
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->adjustSize();
        // The underline sits below the text's height; keep room for it.
        label->resize(label->width(), label->height() + QFontMetrics(labelFont).underlinePos() + 1);
        label->installEventFilter(this);
    }
    ui.Image1->installEventFilter(this);
}

TfrmSplash::~TfrmSplash() {
    if (frmSplash == this) frmSplash = nullptr;
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A window manager frames the main window after it was shown, maybe
    // after the splash came up: centre again once the frame is known.
    if (watched == mainForm() && (type == QEvent::Move || type == QEvent::Resize)) {
        if (isVisible() && frameOf(mainForm()) != mainFrame_) centreOverMainForm();
        return QDialog::eventFilter(watched, event);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, event);
    // The labels lie above the picture and take their clicks themselves.
    if (type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui.Image1)
            Image1Click();
        else if (watched == ui.Label5)
            Label5Click();
    }
    return true;
}

void TfrmSplash::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FormClick();
}

void TfrmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (QWidget* main = mainForm()) {
        main->removeEventFilter(this);
        main->installEventFilter(this);
    }
    centreOverMainForm();
}

QWidget* TfrmSplash::mainForm() const {
    QWidget* main = frmMain != nullptr ? static_cast<QWidget*>(frmMain) : parentWidget();
    return main != nullptr ? main->window() : nullptr;
}

void TfrmSplash::centreOverMainForm() {
    // Over the main window's outer bounds, title bar and frame included;
    // the toolkit's own placement guesses a frame for the borderless
    // splash and centres it on the client area.
    const QWidget* main = mainForm();
    if (main == nullptr) return;
    mainFrame_ = frameOf(main);
    const QRect outer = main->frameGeometry();
    move(outer.center() - QRect(QPoint(0, 0), frameGeometry().size()).center());
}

void TfrmSplash::FormClick() { close(); }

void TfrmSplash::Image1Click() { close(); }

void TfrmSplash::Label5Click() { openWebPage(QString::fromUtf8(WebPageAddress)); }
