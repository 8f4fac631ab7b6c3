// The module dialog: module folder listing, description, image and write.
#include "formModuleUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "app_support.h"
#include "main.h"

// Lists the module folders, loads the selected one's description and image, and has a worker write
// that image to the flash. The owner sets AppPath before ListModules, and PortName and TRXDebug
// before the write starts. Selecting a row fills ModuleStream, which the write button passes to
// the worker. The worker's reports come back through ProcessCopyData, and its end through
// JtagApiTerminate. A non-null JtagApi marks a running job, and the dialog refuses to close while
// it is set.
TfrmModuleUpdate* frmModuleUpdate = nullptr;

namespace {

constexpr std::int32_t kBlockSize = 32;
constexpr std::int32_t kPageSize = 256;
constexpr std::int32_t kRetryCount = 3;
constexpr std::uint32_t kHeaderBytes = 8;
constexpr int kModalResultOk = 1;
constexpr int kModalResultCancel = 2;

// Throws when the file cannot be opened; an empty result would look just like an empty file.
QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ui_error(QStringLiteral("Cannot open file %1").arg(path));
    return file.readAll();
}

}  // namespace

TfrmModuleUpdate::TfrmModuleUpdate(QWidget* Owner) : QDialog(Owner) {
    ui.setupUi(this);
    setFont(formFont(12));
    setStyleSheet(flatEditStyle());
    move(293, 176);
    connect(ui.lbModuleList, &QListWidget::currentRowChanged, this,
            handler(this, &TfrmModuleUpdate::lbModuleListClick));
    connect(ui.btnWriteFlash, &QPushButton::clicked, this,
            handler(this, &TfrmModuleUpdate::btnWriteFlashClick));
    connect(ui.btnStop, &QPushButton::clicked, this,
            handler(this, &TfrmModuleUpdate::btnStopClick));
    connect(ui.btnClose, &QPushButton::clicked, this,
            handler(this, &TfrmModuleUpdate::btnCloseClick));
    setResult(0);
    FormCreate();
}

// The registered callback holds a plain this, so it has to be removed before the dialog's members
// are destroyed.
TfrmModuleUpdate::~TfrmModuleUpdate() { platform::unregister_window(handle_); }

void TfrmModuleUpdate::FormCreate() {
    // The worker is given this handle in StartModuleWrite, so registration has to come before any
    // write.
    handle_ = platform::register_window(
        [this](const platform::copy_data_struct& message) { FormWndProc(message); });
}

void TfrmModuleUpdate::FormWndProc(const platform::copy_data_struct& message) {
    ProcessCopyData(message.lpData, message.cbData);
}

int TfrmModuleUpdate::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    if (record == nullptr || size_bytes < kHeaderBytes) return 0;
    const auto* report = static_cast<const ui_message*>(record);
    // Counts only the bytes that arrived, capped at the payload array. A 12-byte record leaves 4,
    // enough for a progress value; an 11-byte one leaves 3 and its progress is dropped.
    const std::size_t payload_bytes =
        std::min<std::size_t>(size_bytes - kHeaderBytes, UI_PAYLOAD_SIZE);
    if (report->kind == UI_STATUS) {
        const char* chars = reinterpret_cast<const char*>(report->payload);
        // A text that fills the payload may have no terminator, so the search stops at
        // payload_bytes and that length is used instead.
        const void* nul = std::memchr(chars, 0, payload_bytes);
        const std::size_t count =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chars) : payload_bytes;
        const QString text = QString::fromUtf8(chars, static_cast<qsizetype>(count));
        // Flag 0 adds the line to the main log without changing the main window's own state field.
        if (frmMain != nullptr) frmMain->AddLog(text, 0);
        SetState(text);
    } else if (report->kind == UI_PROGRESS && payload_bytes >= sizeof(std::int32_t)) {
        std::int32_t value = 0;
        std::memcpy(&value, report->payload, sizeof value);
        ui.cgProcess->setProgress(value);
    }
    return 0;
}

void TfrmModuleUpdate::SetState(const QString& text) {
    ui.edCurrentState->setText(text);
    // Draws at once rather than waiting for the event loop to get to the paint event.
    ui.edCurrentState->repaint();
}

// AppPath must already end in a slash, since the folder name is simply appended.
QString TfrmModuleUpdate::ModuleFolder() const { return AppPath + QStringLiteral("vozuzize/"); }

void TfrmModuleUpdate::ListModules() {
    // Clearing, filling and selecting would each fire currentRowChanged and load a module. With
    // signals blocked, the single call at the end does the load, or shows the message for an empty
    // list.
    const QSignalBlocker blocker(ui.lbModuleList);
    ui.lbModuleList->clear();
    // Modules are real sub-folders: no symbolic links, no hidden ones, and
    // plain files do not count.
    const QDir folder(ModuleFolder());
    QStringList names =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    // Ignores case first and breaks ties by exact comparison, so the order does not depend on the
    // file system: "Beta", "alpha", "Alpha" becomes "Alpha", "alpha", "Beta".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    ui.lbModuleList->addItems(names);
    ui.meModuleInfo->clear();
    if (ui.lbModuleList->count() > 0) ui.lbModuleList->setCurrentRow(0);
    lbModuleListClick();
}

void TfrmModuleUpdate::lbModuleListClick() {
    ui.cgProcess->setMinValue(0);
    ui.cgProcess->setMaxValue(100);
    ui.cgProcess->setProgress(0);
    ui.edCurrentState->clear();
    ui.meModuleInfo->clear();
    if (ui.lbModuleList->count() == 0) {
        ui.meModuleInfo->appendPlainText(QStringLiteral("제공되는 모듈이 하나도 없습니다."));
        return;
    }
    const QListWidgetItem* item = ui.lbModuleList->currentItem();
    if (item == nullptr) return;
    const QString moduleFolder = ModuleFolder() + item->text() + QLatin1Char('/');
    // Dropped before anything is read, so each early return or exception below leaves no image and
    // btnWriteFlashClick refuses to write.
    ModuleStream.reset();
    const QString infoPath = moduleFolder + QStringLiteral("module.info");
    if (!QFileInfo(infoPath).isFile()) {
        ui.meModuleInfo->appendPlainText(QStringLiteral("설명 파일이 없습니다."));
        return;
    }
    for (const QString& line : decodeModuleText(readWholeFile(infoPath)))
        ui.meModuleInfo->appendPlainText(line);
    const QString binPath = moduleFolder + QStringLiteral("module.bin");
    if (!QFileInfo(binPath).isFile()) {
        ui.meModuleInfo->appendPlainText(QStringLiteral("모듈 파일이 없습니다."));
        return;
    }
    // Filled as a local and stored in the member only after a complete load, so ModuleStream never
    // holds a half-read image.
    auto stream = std::make_shared<platform::memory_stream>();
    if (!stream->load_from_file(binPath.toStdString()))
        throw ui_error(QStringLiteral("Cannot open file %1").arg(binPath));
    ModuleStream = std::move(stream);
}

void TfrmModuleUpdate::btnWriteFlashClick() {
    if (!ModuleStream) {
        showMessage(QStringLiteral("모듈 이미지가 없습니다."));
        return;
    }
    // Stays disabled until JtagApiTerminate, or the failure path of StartModuleWrite, enables it
    // again.
    ui.btnWriteFlash->setEnabled(false);
    StartModuleWrite();
}

void TfrmModuleUpdate::setWriting(bool writing) {
    // The image and this dialog must stay as they are until the write ends.
    ui.lbModuleList->setEnabled(!writing);
    ui.btnClose->setEnabled(!writing);
}

// Needs a loaded ModuleStream. Everything is set while the worker is still suspended; Resume comes
// last.
void TfrmModuleUpdate::StartModuleWrite() {
    auto* api = new c_qz_jtag_api(true);
    JtagApi = api;
    // Becomes null when the dialog is destroyed, so a late completion does not call into it. The
    // image captured beside it keeps the buffer alive behind the raw pointer given to set_image.
    QPointer<TfrmModuleUpdate> self(this);
    std::shared_ptr<platform::memory_stream> image = ModuleStream;
    api->OnTerminate = [self, image](platform::TThread* sender) {
        if (self) self->JtagApiTerminate(sender);
    };
    api->FreeOnTerminate = true;
    if (TRXDebug != 0) api->set_debug(1);
    api->set_window(handle_);
    api->set_port_name(PortName.toStdString().c_str());
    api->set_retry_count(kRetryCount);
    api->set_image(ModuleStream.get());
    api->block_size = kBlockSize;
    api->page_size = kPageSize;
    const std::int64_t size = ModuleStream->size();
    // Rounds up so that a partial last block counts: 100 bytes give 3 full blocks and 4 bytes
    // over, so 4 blocks; 96 bytes give exactly 3.
    api->block_count = static_cast<std::int32_t>(size / kBlockSize + (size % kBlockSize ? 1 : 0));
    ui.cgProcess->setProgress(0);
    ui.cgProcess->setMinValue(0);
    ui.cgProcess->setMaxValue(api->block_count);
    api->set_job_module_write();
    setWriting(true);
    try {
        api->Resume();
    } catch (const std::system_error& e) {
        // Without this reset, reject would go on refusing to close the dialog. The delete is
        // needed because a thread that never ran does not reach its FreeOnTerminate clean-up.
        JtagApi = nullptr;
        delete api;
        setWriting(false);
        ui.btnWriteFlash->setEnabled(true);
        throw ui_error(
            QStringLiteral("Thread creation error: %1").arg(QString::fromUtf8(e.what())));
    }
}

// After a user stop the dialog stays open for another try. Otherwise it closes with result 1, on
// which the main window searches for the device again. done() does not pass through reject, so
// JtagApi may still be set at that point.
void TfrmModuleUpdate::JtagApiTerminate(platform::TThread* Sender) {
    auto* api = static_cast<c_qz_jtag_api*>(Sender);
    ui.btnWriteFlash->setEnabled(true);
    setWriting(false);
    if (api->user_stopped == 0) {
        ui.cgProcess->setProgress(ui.cgProcess->MaxValue());
        done(kModalResultOk);
    }
    JtagApi = nullptr;
}

void TfrmModuleUpdate::btnStopClick() {
    // Only asks the worker to stop; JtagApi stays set until the completion handler has run.
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmModuleUpdate::btnCloseClick() { close(); }

// Escape, the title bar's close button and btnClose all end up here, so this one test keeps the
// dialog open during a write.
void TfrmModuleUpdate::reject() {
    if (JtagApi != nullptr) return;
    done(kModalResultCancel);
}
