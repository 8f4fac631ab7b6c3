// The Qt widgets behind each view call.
#include "ui/qt/qt_window_view.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <stdexcept>

#include "ui/qt/TCGauge.h"

namespace {

// Carries out a core's view calls on a Qt form: each call finds its widget by the control's name,
// checks its type and converts text between UTF-8 and QString. In the other direction, messages
// sent to the window handle reach the core for as long as the view exists. Nothing is cached here,
// so the widgets themselves hold the state that the getters read.
QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QtWindowView::QtWindowView(QWidget* form, ui_core::window_core& core) : form_(form), core_(core) {
    // The handler captures this and uses core_, so the view must stay at one address and the core
    // must outlive it; the destructor ends the registration.
    handle_ = platform::register_window([this](const platform::copy_data_struct& message) {
        core_.ProcessCopyData(message.lpData, message.cbData);
    });
}

QtWindowView::~QtWindowView() { platform::unregister_window(handle_); }

template <typename Widget>
Widget* QtWindowView::child(ui_core::control c) const {
    auto* widget = form_->findChild<Widget*>(QString::fromLatin1(ui_core::control_name(c)));
    if (widget == nullptr) throw ui_core::missing_control(c);
    return widget;
}

void QtWindowView::set_text(ui_core::control c, const std::string& text) {
    // No text control is wired to the core, so their own signals (a
    // read-only edit's scroll to the start) still run.
    QWidget* widget = child<QWidget>(c);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(qt(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(qt(text));
        // setText alone leaves the label's size as it was, and a longer text would be cut off.
        label->adjustSize();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        memo->setPlainText(qt(text));
    }
}

std::string QtWindowView::text(ui_core::control c) const {
    QWidget* widget = child<QWidget>(c);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText().toStdString();
    // A widget that is none of the three text types reads as empty, just as set_text leaves it
    // untouched.
    return {};
}

void QtWindowView::append_line(ui_core::control c, const std::string& text) {
    child<QPlainTextEdit>(c)->appendPlainText(qt(text));
}

void QtWindowView::append_lines(ui_core::control c, const std::vector<std::string>& texts) {
    auto* memo = child<QPlainTextEdit>(c);
    // One append of the lines joined by paragraph separators: one layout
    // and one repaint for the batch. Unlike '\n', the separator never pairs
    // with a '\r' that a line ends with. An empty text appended to an empty
    // memo leaves it empty, so such lines are left out until the first
    // that is not empty.
    bool empty = memo->document()->isEmpty();
    bool any = false;
    QString batch;
    for (const std::string& text : texts) {
        const QString line = qt(text);
        if (empty && line.isEmpty()) continue;
        if (any) batch += QChar::ParagraphSeparator;
        batch += line;
        any = true;
        empty = false;
    }
    if (any) memo->appendPlainText(batch);
}

// Paints at once instead of queuing an update, so the change shows even while the GUI thread stays
// busy.
void QtWindowView::repaint(ui_core::control c) { child<QWidget>(c)->repaint(); }

void QtWindowView::set_enabled(ui_core::control c, bool enabled) {
    child<QWidget>(c)->setEnabled(enabled);
}

bool QtWindowView::checked(ui_core::control c) const {
    return child<QAbstractButton>(c)->isChecked();
}

void QtWindowView::set_gauge_min(ui_core::control c, int value) {
    child<TCGauge>(c)->setMinValue(value);
}

void QtWindowView::set_gauge_max(ui_core::control c, int value) {
    child<TCGauge>(c)->setMaxValue(value);
}

void QtWindowView::set_gauge_progress(ui_core::control c, int value) {
    child<TCGauge>(c)->setProgress(value);
}

int QtWindowView::gauge_progress(ui_core::control c) const { return child<TCGauge>(c)->Progress(); }

int QtWindowView::gauge_max(ui_core::control c) const { return child<TCGauge>(c)->MaxValue(); }

void QtWindowView::set_items(ui_core::control c, const std::vector<std::string>& items) {
    auto* list = child<QListWidget>(c);
    // Clearing and refilling would otherwise emit row changes that look like the user's own
    // selection; the signals come back when the blocker leaves scope.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& item : items) list->addItem(qt(item));
    // No row is current after a refill, so current_row returns -1 until one is chosen.
    list->setCurrentRow(-1);
}

int QtWindowView::current_row(ui_core::control c) const { return child<QListWidget>(c)->currentRow(); }

void QtWindowView::set_current_row(ui_core::control c, int row) {
    auto* list = child<QListWidget>(c);
    const QSignalBlocker blocker(list);
    list->setCurrentRow(row);
}

void QtWindowView::set_timer(ui_core::control c, int interval_ms) {
    auto* timer = form_->findChild<QTimer*>(QString::fromLatin1(ui_core::control_name(c)));
    if (timer == nullptr) throw ui_core::missing_control(c);
    if (interval_ms > 0)
        timer->start(interval_ms);
    else
        timer->stop();
}

std::optional<std::string> QtWindowView::pick_file(const std::string& title,
                                                   const std::string& initial_path) {
    QFileDialog dialog(form_, qt(title));
    // AnyFile also accepts a typed name that does not exist, so the caller cannot take the
    // returned path as an existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!initial_path.empty()) {
        const QFileInfo current(qt(initial_path));
        // The path is split in two: /fw/app.bin opens the folder /fw with app.bin preselected. A
        // relative path is resolved against the working directory.
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void QtWindowView::show() { form_->show(); }

int QtWindowView::show_modal() {
    auto* dialog = qobject_cast<QDialog*>(form_);
    if (dialog == nullptr) throw std::logic_error("only a dialog runs modally");
    return dialog->exec();
}

void QtWindowView::end_modal(int result) {
    // done makes the exec in show_modal return this result. A form that is no dialog is ignored
    // here, while show_modal throws for it.
    if (auto* dialog = qobject_cast<QDialog*>(form_)) dialog->done(result);
}

// This sends a close event, so the form can still refuse, as MainView does when its core's
// close_query says no.
void QtWindowView::close() { form_->close(); }

QtDialogView::QtDialogView(ui_core::window_core& core, QWidget* owner)
    : QDialog(owner), QtWindowView(this, core) {}

void QtDialogView::reject() {
    if (core().close_query()) done(result() > ui_core::mrNone ? result() : ui_core::mrCancel);
}
