// The main window: reports, log, config.ini, image picker and flash commands.
#include "main.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app_support.h"
#include "formSplash.h"
#include "platform/ini_file.h"
#include "qt_front_end.h"
#include "ui/core/module_update.h"
#include "ui/core/search_device.h"
#include "ui/core/worker_start.h"

// Runs the adapter's jobs from the main window and shows what they report. A search fills the port
// and device fields, which gate both the module dialog and the flash jobs. A flash job loads the
// image, disables the commands and starts a worker; records sent to the window's handle are
// decoded into the fields, gauge and log. When the worker is done, its completion handler enables
// the commands, clears JtagApi and carries out a close that was put off.
TfrmMain* frmMain = nullptr;

namespace {

constexpr std::int32_t kRetryCount = 3;

}  // namespace

TfrmMain::TfrmMain(QWidget* Owner) : QWidget(Owner) {
    if (frmMain == nullptr) frmMain = this;
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    showStartOfReadOnlyEdits(this);
    ui.meLog->setFont(logFont(12));
    OpenDialog = new QFileDialog(this);
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());
    // Must be set before FormCreate, whose LoadConfig builds the path of config.ini from it.
    AppPath = programFolder();
    connect(ui.btnSearchDevice, &QPushButton::clicked, this,
            handler(this, &TfrmMain::btnSearchDeviceClick));
    connect(ui.btnSelectModule, &QPushButton::clicked, this,
            handler(this, &TfrmMain::btnSelectModuleClick));
    connect(ui.btnSelectImageName, &QPushButton::clicked, this,
            handler(this, &TfrmMain::btnSelectImageNameClick));
    connect(ui.btnWriteFlash, &QPushButton::clicked, this,
            handler(this, &TfrmMain::btnWriteFlashClick));
    connect(ui.btnVerifyFlash, &QPushButton::clicked, this,
            handler(this, &TfrmMain::btnVerifyFlashClick));
    connect(ui.btnStop, &QPushButton::clicked, this, handler(this, &TfrmMain::btnStopClick));
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The registered callback captures this window, so it is withdrawn before the members it uses
    // are destroyed.
    platform::unregister_window(handle_);
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    FirstActivate = 1;
    LoadConfig();
    // Registered after the widgets are set up, because a report writes straight into them. The
    // handle is also what the search and the flash worker are given as the target of their
    // reports.
    handle_ = platform::register_window(
        [this](const platform::copy_data_struct& message) { FormWndProc(message); });
}

void TfrmMain::FormWndProc(const platform::copy_data_struct& message) {
    ProcessCopyData(message.lpData, message.cbData);
}

// A record that does not decode is dropped whole, and an unknown kind changes nothing. Gauge
// reports count only when they carry a value, so one without it leaves the gauge as it stands.
void TfrmMain::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    const std::optional<ui_report> report = decode_ui_message(record, size_bytes);
    if (!report) return;
    switch (report->kind) {
        case UI_FLASH_MODEL:
            ui.edFlashModel->setText(QString::fromStdString(report->text));
            break;
        case UI_FLASH_INFO:
            ui.edFlashInfo->setText(QString::fromStdString(report->text));
            break;
        case UI_STATUS:
            AddLog(QString::fromStdString(report->text), 1);
            break;
        case UI_LOG:
            AddLog(QString::fromStdString(report->text), 0);
            break;
        case UI_PROGRESS:
            if (report->has_value) ui.cgProcess->setProgress(report->value);
            break;
        case UI_PROGRESS_MAX:
            if (report->has_value) ui.cgProcess->setMaxValue(report->value);
            break;
        default:
            break;
    }
}

// A nonzero flag also puts the text in the state line: a UI_STATUS report shows in both places, a
// UI_LOG report in the log alone.
void TfrmMain::AddLog(const QString& text, int flag) {
    if (flag != 0) ui.edCurrentState->setText(text);
    ui.meLog->appendPlainText(text);
}

void TfrmMain::LoadConfig() {
    const platform::ini_file ini((AppPath + "config.ini").toStdString());
    ui.edImageName->setText(QString::fromStdString(ini.read_string("File", "ImageName", "")));
}

void TfrmMain::SaveConfig() {
    const QString path = AppPath + "config.ini";
    platform::ini_file ini(path.toStdString());
    // When called from the image picker, the exception ends in runHandler's error box; the newly
    // chosen name stays in the field although it was not stored.
    if (!ini.write_string("File", "ImageName", ui.edImageName->text().toStdString()))
        throw ui_error(QStringLiteral("Unable to write to %1").arg(path));
}

void TfrmMain::btnSelectImageNameClick() {
    const QFileInfo current(ui.edImageName->text());
    if (current.fileName().isEmpty()) {
        // A used dialog keeps its last name, which it cannot be told to drop:
        // a field without a name gets a fresh one.
        delete OpenDialog;
        OpenDialog = new QFileDialog(this);
    }
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setNameFilters({});
    // Directory first, then the bare name: a full path alone sometimes
    // leaves the name field empty while the folder is still being read.
    if (!ui.edImageName->text().isEmpty()) {
        OpenDialog->setDirectory(current.absolutePath());
        OpenDialog->selectFile(current.fileName());
    }
    OpenDialog->setWindowTitle(QStringLiteral("플래쉬 이미지 파일"));
    // Cancelling leaves both the field and config.ini as they were.
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList files = OpenDialog->selectedFiles();
    if (files.isEmpty()) return;
    ui.edImageName->setText(files.first());
    SaveConfig();
}

// Both fields are filled by the search and emptied when a new one starts, so the gate also refuses
// while a search is still running.
bool TfrmMain::DeviceGate() {
    if (ui.edDeviceName->text().isEmpty() || ui.edPortName->text().isEmpty()) {
        showMessage(QStringLiteral("먼저 장치 찾기를 수행해 주십시오"));
        return false;
    }
    return true;
}

int TfrmMain::LoadImage() {
    // The previous image is let go first, so a refusal or a failed read leaves no image behind
    // rather than an outdated one.
    ImageStream.reset();
    const QString path = ui.edImageName->text();
    const QFileInfo info(path);
    // Only a regular file is an image: not a directory, not a device.
    if (path.isEmpty() || !info.isFile()) {
        showMessage(QStringLiteral("파일 존재 하지 않습니다."));
        return 1;
    }
    // The limit is 2147483648 bytes: a file of 2147483647 bytes is still accepted, one byte more
    // is refused.
    if (info.size() >= kMaxImageBytes) {
        showMessage(QStringLiteral("이미지 파일이 너무 큽니다. (2 GiB 미만)"));
        return 1;
    }
    auto stream = std::make_shared<platform::memory_stream>();
    if (!stream->load_from_file(path.toStdString()))
        throw ui_error(QStringLiteral("Cannot open file %1").arg(path));
    // Handed over only after a complete load; until then the stream is local and vanishes if the
    // exception is thrown.
    ImageStream = std::move(stream);
    return 0;
}

// Stop is left out, so it can still be pressed while a job has the other commands disabled.
void TfrmMain::setCommandsEnabled(bool enabled) {
    ui.btnWriteFlash->setEnabled(enabled);
    ui.btnVerifyFlash->setEnabled(enabled);
    ui.btnSearchDevice->setEnabled(enabled);
    ui.btnSelectModule->setEnabled(enabled);
}

void TfrmMain::btnWriteFlashClick() {
    if (!DeviceGate()) return;
    if (LoadImage() == 1) return;
    // Disabled only after the gate and the load have passed: the early returns and an exception
    // from LoadImage then have nothing to enable again.
    setCommandsEnabled(false);
    StartFlashWrite();
}

void TfrmMain::btnVerifyFlashClick() {
    if (!DeviceGate()) return;
    if (LoadImage() == 1) return;
    setCommandsEnabled(false);
    StartFlashVerify();
}

void TfrmMain::StartFlashWrite() { StartFlashJob(false); }

void TfrmMain::StartFlashVerify() { StartFlashJob(true); }

void TfrmMain::StartFlashJob(bool verify) {
    ui_core::worker_settings settings;
    settings.debug = ui.cbTRXDebug->isChecked();
    settings.window = handle_;
    settings.port_name = ui.edPortName->text().toStdString();
    settings.retry_count = kRetryCount;
    settings.image = ImageStream;
    // Write and verify differ only in this member function pointer; the port, image, retries and
    // hooks are the same for both.
    settings.set_job = verify ? &c_qz_jtag_api::set_job_flash_verify : &c_qz_jtag_api::set_job_flash_write;
    ui_core::worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* sender) { JtagApiTerminate(sender); };
    // Resets the gauge for the new job, with the worker's block count as its top. A later
    // UI_PROGRESS_MAX report can still change that top.
    hooks.before_job = [this](const c_qz_jtag_api& api) {
        ui.cgProcess->setProgress(0);
        ui.cgProcess->setMinValue(0);
        ui.cgProcess->setMaxValue(api.block_count);
    };
    // The commands must not stay disabled when the thread never ran.
    hooks.on_failure = [this] { setCommandsEnabled(true); };
    ui_core::start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

void TfrmMain::JtagApiTerminate(platform::TThread* Sender) {
    auto* api = static_cast<c_qz_jtag_api*>(Sender);
    setCommandsEnabled(true);
    // A job the user stopped leaves the gauge where it was; otherwise it is filled to its maximum,
    // even if the last progress report fell short of it.
    if (api->user_stopped == 0) ui.cgProcess->setProgress(ui.cgProcess->MaxValue());
    // Must be null before the postponed close runs, or closeEvent would refuse again. The zero
    // timer lets this handler return before the window closes.
    JtagApi = nullptr;
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmMain::btnStopClick() {
    // Between jobs the pointer is null and Stop does nothing. The commands come back through
    // JtagApiTerminate, not here.
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A running job is stopped and runs out first: its reports and its
    // completion still need this window, and the port must be closed.
    if (JtagApi != nullptr) {
        JtagApi->Terminate();
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

bool TfrmMain::event(QEvent* event) {
    // Without a window manager (or where focus stealing is refused) the
    // first activation may never come, so the first show counts as one too.
    const bool activation = event->type() == QEvent::WindowActivate ||
                            (event->type() == QEvent::Show && !event->spontaneous());
    // Show and activation may each queue a call before the first one runs; FormActivate's own
    // check drops the surplus. The zero timer lets the current event finish before the splash
    // opens its loop.
    if (activation && FirstActivate != 0 && !inFirstActivate_)
        QTimer::singleShot(0, this, handler(this, &TfrmMain::FormActivate));
    return QWidget::event(event);
}

void TfrmMain::FormActivate() {
    // The splash and the search run their own loops, in which another
    // activation may arrive; it must not start the sequence again.
    if (FirstActivate == 0 || inFirstActivate_) return;
    inFirstActivate_ = true;
    // Returns once the splash is closed, so the search starts only after that.
    if (frmSplash != nullptr) frmSplash->exec();
    btnSearchDeviceClick();
    FirstActivate = 0;
    inFirstActivate_ = false;
}

void TfrmMain::btnSearchDeviceClick() {
    // A search dialog is already open; a second search would clear the fields under it.
    if (ui_core::frmSearchDevice != nullptr) return;
    ui.edPortName->clear();
    ui.edDeviceName->clear();
    ui.edDevFunc->clear();
    QtFrontEnd fe(this);
    const ui_core::search_result found =
        ui_core::run_search_device(fe, nullptr, handle_, ui.cbTRXDebug->isChecked());
    ui.edPortName->setText(QString::fromStdString(found.PortName));
    ui.edDeviceName->setText(QString::fromStdString(found.DeviceName));
    ui.edDevFunc->setText(QString::fromStdString(found.FuncName));
    AddLog(QStringLiteral("qz-jtag ready"), 0);
}

void TfrmMain::btnSelectModuleClick() {
    if (!DeviceGate()) return;
    QtFrontEnd fe(this);
    // The dialog gets the port name as it is now, plus two callbacks: one adds its lines to this
    // log, the other runs a new search that refills the device fields.
    ui_core::run_module_update(
        fe, nullptr, AppPath.toStdString(), ui.edPortName->text().toStdString(),
        ui.cbTRXDebug->isChecked(),
        [this](const std::string& line) { AddLog(QString::fromStdString(line), 0); },
        [this] { btnSearchDeviceClick(); });
}
