// The splash's widgets, its clicks and its place over the main window.
#include "ui/qt/splash_view.h"

#include <QMouseEvent>
#include <QShowEvent>

#include "ui/qt/form_style.h"

using ui_core::control;

namespace {

// The window manager's frame around a window: title bar and borders.
QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

}  // namespace

SplashView::SplashView(ui_core::window_core& core, QWidget* owner)
    : QtDialogView(core, owner) {
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(formFont(13));
    setFixedSize(size());
    QPalette blue = palette();
    blue.setColor(QPalette::Window, Qt::blue);
    setPalette(blue);
    setAutoFillBackground(true);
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
        fitLabel(label);
        label->installEventFilter(this);
    }
    ui.Image1->installEventFilter(this);
}

SplashView::~SplashView() = default;

void SplashView::fitLabel(QLabel* label) {
    label->adjustSize();
    // The underline sits below the text's height; keep room for it.
    label->resize(label->width(), label->height() + QFontMetrics(label->font()).underlinePos() + 1);
}

void SplashView::set_text(control c, const std::string& text) {
    QtWindowView::set_text(c, text);
    if (auto* label = qobject_cast<QLabel*>(findChild<QWidget*>(ui_core::control_name(c))))
        fitLabel(label);
}

bool SplashView::eventFilter(QObject* watched, QEvent* event) {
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
            core().click(control::Image1);
        else if (watched == ui.Label5)
            core().click(control::Label5);
    }
    return true;
}

void SplashView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) core().click(control::form);
}

void SplashView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (QWidget* main = mainForm()) {
        main->removeEventFilter(this);
        main->installEventFilter(this);
    }
    centreOverMainForm();
}

QWidget* SplashView::mainForm() const {
    QWidget* main = parentWidget();
    return main != nullptr ? main->window() : nullptr;
}

void SplashView::centreOverMainForm() {
    // Over the main window's outer bounds, title bar and frame included;
    // the toolkit's own placement guesses a frame for the borderless
    // splash and centres it on the client area.
    const QWidget* main = mainForm();
    if (main == nullptr) return;
    mainFrame_ = frameOf(main);
    const QRect outer = main->frameGeometry();
    move(outer.center() - QRect(QPoint(0, 0), frameGeometry().size()).center());
}
