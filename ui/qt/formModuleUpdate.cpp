// The module dialog: module folder listing, description, image and write.
#include "formModuleUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app_support.h"
#include "main.h"
#include "ui/core/worker_start.h"

TfrmModuleUpdate* frmModuleUpdate = nullptr;

namespace {

constexpr std::int32_t kPageSize = 256;
constexpr std::int32_t kRetryCount = 3;
constexpr int kModalResultOk = 1;
constexpr int kModalResultCancel = 2;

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
    showStartOfReadOnlyEdits(this);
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

TfrmModuleUpdate::~TfrmModuleUpdate() { platform::unregister_window(handle_); }

void TfrmModuleUpdate::FormCreate() {
    handle_ = platform::register_window(
        [this](const platform::copy_data_struct& message) { FormWndProc(message); });
}

void TfrmModuleUpdate::FormWndProc(const platform::copy_data_struct& message) {
    ProcessCopyData(message.lpData, message.cbData);
}

int TfrmModuleUpdate::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    const std::optional<ui_report> report = decode_ui_message(record, size_bytes);
    if (!report) return 0;
    if (report->kind == UI_STATUS) {
        const QString text = QString::fromStdString(report->text);
        if (frmMain != nullptr) frmMain->AddLog(text, 0);
        SetState(text);
    } else if (report->kind == UI_PROGRESS && report->has_value) {
        ui.cgProcess->setProgress(report->value);
    }
    return 0;
}

void TfrmModuleUpdate::SetState(const QString& text) {
    ui.edCurrentState->setText(text);
    ui.edCurrentState->repaint();
}

QString TfrmModuleUpdate::ModuleFolder() const { return AppPath + QStringLiteral("vozuzize/"); }

void TfrmModuleUpdate::ListModules() {
    const QSignalBlocker blocker(ui.lbModuleList);
    ui.lbModuleList->clear();
    // Modules are real sub-folders: no symbolic links, no hidden ones, and
    // plain files do not count.
    const QDir folder(ModuleFolder());
    QStringList names =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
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
    ui.btnWriteFlash->setEnabled(false);
    StartModuleWrite();
}

void TfrmModuleUpdate::setWriting(bool writing) {
    // The image and this dialog must stay as they are until the write ends.
    ui.lbModuleList->setEnabled(!writing);
    ui.btnClose->setEnabled(!writing);
}

void TfrmModuleUpdate::StartModuleWrite() {
    ui_core::worker_settings settings;
    settings.debug = TRXDebug != 0;
    settings.window = handle_;
    settings.port_name = PortName.toStdString();
    settings.retry_count = kRetryCount;
    settings.image = ModuleStream;
    settings.page_size = kPageSize;
    settings.set_job = &c_qz_jtag_api::set_job_module_write;
    ui_core::worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* sender) { JtagApiTerminate(sender); };
    hooks.before_job = [this](const c_qz_jtag_api& api) {
        ui.cgProcess->setProgress(0);
        ui.cgProcess->setMinValue(0);
        ui.cgProcess->setMaxValue(api.block_count);
        setWriting(true);
    };
    hooks.on_failure = [this] {
        setWriting(false);
        ui.btnWriteFlash->setEnabled(true);
    };
    ui_core::start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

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
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmModuleUpdate::btnCloseClick() { close(); }

void TfrmModuleUpdate::reject() {
    if (JtagApi != nullptr) return;
    done(kModalResultCancel);
}
