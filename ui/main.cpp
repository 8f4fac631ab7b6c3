// The main window: reports, log, config.ini, image picker and flash commands.
#include "main.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <system_error>

#include "app_support.h"
#include "formModuleUpdate.h"
#include "formSearchDevice.h"
#include "formSplash.h"
#include "platform/ini_file.h"

// Finds the device, loads a flash image and runs write or verify jobs on it in a worker thread.
// The first activation shows the splash and searches; the search fills the port and device fields
// that DeviceGate demands before any job or the module dialog. A command then loads ImageStream,
// disables the buttons and starts the worker, which reports through ProcessCopyData and finishes
// in JtagApiTerminate. JtagApi is non-null from creation to completion, and both stopping and
// closing depend on it.
TfrmMain* frmMain = nullptr;

namespace {

constexpr std::int32_t kBlockSize = 32;
constexpr std::int32_t kRetryCount = 3;
constexpr std::uint32_t kHeaderBytes = 8;

}  // namespace

TfrmMain::TfrmMain(QWidget* Owner) : QWidget(Owner) {
    // The first window created becomes the global one; the destructor clears the pointer only if
    // it still refers to this window.
    if (frmMain == nullptr) frmMain = this;
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    ui.meLog->setFont(logFont(12));
    OpenDialog = new QFileDialog(this);
    // Subtracting the window's own centre from the screen's gives the top-left corner: on a
    // 1920x1080 area, an 800x600 window goes to 959-399, 539-299, which is 560, 240.
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());
    // Has to be set before FormCreate, whose LoadConfig builds the config.ini path from it.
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
    // Comes first, because the callback registered in FormCreate uses this window through a plain
    // this.
    platform::unregister_window(handle_);
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    // Arms the one-time start sequence that event and FormActivate run.
    FirstActivate = 1;
    LoadConfig();
    handle_ = platform::register_window(
        [this](const platform::copy_data_struct& message) { FormWndProc(message); });
}

void TfrmMain::FormWndProc(const platform::copy_data_struct& message) {
    ProcessCopyData(message.lpData, message.cbData);
}

void TfrmMain::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    // Anything shorter than a header is not a report.
    if (record == nullptr || size_bytes < kHeaderBytes) return;
    const auto* report = static_cast<const ui_message*>(record);
    // The check above guarantees at least 8 bytes, so this unsigned subtraction cannot wrap round
    // to a huge length.
    const std::size_t payload_bytes =
        std::min<std::size_t>(size_bytes - kHeaderBytes, UI_PAYLOAD_SIZE);
    // Takes the text up to the first NUL, or the whole received payload if there is none, so an
    // unterminated text is not read past its end.
    auto text = [&] {
        const char* chars = reinterpret_cast<const char*>(report->payload);
        const void* nul = std::memchr(chars, 0, payload_bytes);
        const std::size_t count =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chars) : payload_bytes;
        return QString::fromUtf8(chars, static_cast<qsizetype>(count));
    };
    // Returns false and leaves the output alone when fewer than 4 bytes arrived, and the gauge
    // then keeps its state.
    auto value = [&](std::int32_t* out) {
        if (payload_bytes < sizeof(std::int32_t)) return false;
        std::memcpy(out, report->payload, sizeof(std::int32_t));
        return true;
    };
    std::int32_t v = 0;
    switch (report->kind) {
        case UI_FLASH_MODEL:
            ui.edFlashModel->setText(text());
            break;
        case UI_FLASH_INFO:
            ui.edFlashInfo->setText(text());
            break;
        case UI_STATUS:
            // Flag 1 also shows the text in the state field; UI_LOG texts go to the log alone.
            AddLog(text(), 1);
            break;
        case UI_LOG:
            AddLog(text(), 0);
            break;
        case UI_PROGRESS:
            if (value(&v)) ui.cgProcess->setProgress(v);
            break;
        case UI_PROGRESS_MAX:
            if (value(&v)) ui.cgProcess->setMaxValue(v);
            break;
        default:
            break;
    }
}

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
    if (!ini.write_string("File", "ImageName", ui.edImageName->text().toStdString()))
        throw ui_error(QStringLiteral("Unable to write to %1").arg(path));
}

void TfrmMain::btnSelectImageNameClick() {
    // Splits the field into folder and name: "/img/a.bin" has the name "a.bin", while "/img/" has
    // none and takes the fresh-dialog path.
    const QFileInfo current(ui.edImageName->text());
    if (current.fileName().isEmpty()) {
        // A used dialog keeps its last name, which it cannot be told to drop:
        // a field without a name gets a fresh one.
        delete OpenDialog;
        OpenDialog = new QFileDialog(this);
    }
    // This mode can also return a name that does not exist; LoadImage checks that when a command
    // runs.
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
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList files = OpenDialog->selectedFiles();
    if (files.isEmpty()) return;
    // Set before SaveConfig, which reads the name from this field. If saving throws, the new name
    // still holds for this session.
    ui.edImageName->setText(files.first());
    SaveConfig();
}

// Both fields are cleared when a search begins and filled from its dialog, so this passes only
// once a search has delivered a port and a device.
bool TfrmMain::DeviceGate() {
    if (ui.edDeviceName->text().isEmpty() || ui.edPortName->text().isEmpty()) {
        showMessage(QStringLiteral("먼저 장치 찾기를 수행해 주십시오"));
        return false;
    }
    return true;
}

// Returns 0 with ImageStream loaded, or 1 after telling the user why not; a file that cannot be
// read throws instead. Callers must not start a job on 1.
int TfrmMain::LoadImage() {
    // A failed load thus leaves no earlier image behind that could be written by mistake.
    ImageStream.reset();
    const QString path = ui.edImageName->text();
    const QFileInfo info(path);
    // Only a regular file is an image: not a directory, not a device.
    if (path.isEmpty() || !info.isFile()) {
        showMessage(QStringLiteral("파일 존재 하지 않습니다."));
        return 1;
    }
    // Tested before loading, so an oversized file is not read into memory. Below the 2 GiB named
    // in the message, the count of 32-byte blocks stays under 67,108,864 and fits its 32-bit
    // field.
    if (info.size() >= kMaxImageBytes) {
        showMessage(QStringLiteral("이미지 파일이 너무 큽니다. (2 GiB 미만)"));
        return 1;
    }
    auto stream = std::make_shared<platform::memory_stream>();
    if (!stream->load_from_file(path.toStdString()))
        throw ui_error(QStringLiteral("Cannot open file %1").arg(path));
    ImageStream = std::move(stream);
    return 0;
}

// Covers the commands that need the device to themselves. Stop is left out so that a running job
// can be ended.
void TfrmMain::setCommandsEnabled(bool enabled) {
    ui.btnWriteFlash->setEnabled(enabled);
    ui.btnVerifyFlash->setEnabled(enabled);
    ui.btnSearchDevice->setEnabled(enabled);
    ui.btnSelectModule->setEnabled(enabled);
}

void TfrmMain::btnWriteFlashClick() {
    if (!DeviceGate()) return;
    if (LoadImage() == 1) return;
    // Disabled only after both checks have passed: from here on it takes the job's completion or a
    // failed start to enable the commands again.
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

// Write and verify differ only in the job chosen. ImageStream must be loaded, since its size is
// read without a test.
void TfrmMain::StartFlashJob(bool verify) {
    // Created suspended, so the thread cannot see a half-configured worker; Resume starts it once
    // all is set.
    auto* api = new c_qz_jtag_api(true);
    JtagApi = api;
    // The worker holds the image until it is deleted, so neither a closed
    // window nor a new load can pull it away from a running job.
    QPointer<TfrmMain> self(this);
    std::shared_ptr<platform::memory_stream> image = ImageStream;
    api->OnTerminate = [self, image](platform::TThread* sender) {
        if (self) self->JtagApiTerminate(sender);
    };
    api->FreeOnTerminate = true;
    if (ui.cbTRXDebug->isChecked()) api->set_debug(1);
    api->set_window(handle_);
    api->set_port_name(ui.edPortName->text().toStdString().c_str());
    api->set_retry_count(kRetryCount);
    api->set_image(ImageStream.get());
    api->block_size = kBlockSize;
    const std::int64_t size = ImageStream->size();
    // Rounds up in 64 bits before narrowing: 1000 bytes are 31 blocks and 8 bytes, so 32; 1024
    // bytes are also 32.
    api->block_count = static_cast<std::int32_t>(size / kBlockSize + (size % kBlockSize ? 1 : 0));
    ui.cgProcess->setProgress(0);
    ui.cgProcess->setMinValue(0);
    // One gauge step stands for one block. An empty file gives 0, which the gauge ignores as a
    // maximum, keeping its earlier range.
    ui.cgProcess->setMaxValue(api->block_count);
    if (verify)
        api->set_job_flash_verify();
    else
        api->set_job_flash_write();
    try {
        api->Resume();
    } catch (const std::system_error& e) {
        // The thread never ran: nothing else holds the worker, and the
        // commands must not stay disabled.
        JtagApi = nullptr;
        // FreeOnTerminate takes effect only when a thread ends, so a worker that never started is
        // deleted by hand.
        delete api;
        setCommandsEnabled(true);
        throw ui_error(
            QStringLiteral("Thread creation error: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TfrmMain::JtagApiTerminate(platform::TThread* Sender) {
    auto* api = static_cast<c_qz_jtag_api*>(Sender);
    setCommandsEnabled(true);
    // Fills the gauge even if the last progress report fell short of the maximum; after a user
    // stop it stays where the job ended.
    if (api->user_stopped == 0) ui.cgProcess->setProgress(ui.cgProcess->MaxValue());
    // The worker frees itself after this, so the pointer must not outlive the handler.
    JtagApi = nullptr;
    // The close waits for the event loop, so it runs after this handler has returned; closeEvent
    // then finds JtagApi null and accepts.
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmMain::btnStopClick() {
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
    if (activation && FirstActivate != 0 && !inFirstActivate_)
        QTimer::singleShot(0, this, handler(this, &TfrmMain::FormActivate));
    return QWidget::event(event);
}

void TfrmMain::FormActivate() {
    // The splash and the search run their own loops, in which another
    // activation may arrive; it must not start the sequence again.
    if (FirstActivate == 0 || inFirstActivate_) return;
    inFirstActivate_ = true;
    if (frmSplash != nullptr) frmSplash->exec();
    btnSearchDeviceClick();
    FirstActivate = 0;
    inFirstActivate_ = false;
}

void TfrmMain::btnSearchDeviceClick() {
    // A non-null pointer means a search is already open, so a nested call returns without clearing
    // the fields.
    if (frmSearchDevice != nullptr) return;
    // Emptied first, so that a search ending in an exception leaves no old device for DeviceGate
    // to accept.
    ui.edPortName->clear();
    ui.edDeviceName->clear();
    ui.edDevFunc->clear();
    std::unique_ptr<TfrmSearchDevice> dialog(new TfrmSearchDevice(this));
    frmSearchDevice = dialog.get();
    // Declared after dialog and so destroyed before it: when an exception leaves this function,
    // the global is reset before the dialog is freed.
    struct Clear {
        ~Clear() { frmSearchDevice = nullptr; }
    } clear;
    frmSearchDevice->BuildPortList();
    if (ui.cbTRXDebug->isChecked()) frmSearchDevice->TRXDebug = 1;
    frmSearchDevice->exec();
    // The closed dialog object still exists here, and its results must be copied before the reset
    // below.
    ui.edPortName->setText(frmSearchDevice->PortName);
    ui.edDeviceName->setText(frmSearchDevice->DeviceName);
    ui.edDevFunc->setText(frmSearchDevice->FuncName);
    dialog.reset();
    AddLog(QStringLiteral("qz-jtag ready"), 0);
}

void TfrmMain::btnSelectModuleClick() {
    if (!DeviceGate()) return;
    std::unique_ptr<TfrmModuleUpdate> dialog(new TfrmModuleUpdate(this));
    frmModuleUpdate = dialog.get();
    struct Clear {
        ~Clear() { frmModuleUpdate = nullptr; }
    } clear;
    // ListModules builds the folder path from AppPath, so this comes first. The port and debug
    // option are needed only by a write, so setting them before exec is enough.
    frmModuleUpdate->AppPath = AppPath;
    frmModuleUpdate->ListModules();
    frmModuleUpdate->PortName = ui.edPortName->text();
    if (ui.cbTRXDebug->isChecked()) frmModuleUpdate->TRXDebug = 1;
    // Result 1 means a module write ended without a user stop; the device is then searched for
    // again.
    if (frmModuleUpdate->exec() == 1) btnSearchDeviceClick();
}
