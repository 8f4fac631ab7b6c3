// The main window: reports, log, config.ini, image checks, flash commands,
// closing during a job, the first activation and the two dialog commands.
#include "ui/core/main_window.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "adapter/qz_protocol_limits.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "ui/core/error.h"
#include "ui/core/module_update.h"
#include "ui/core/search_device.h"
#include "ui/core/splash.h"
#include "ui/core/worker_start.h"

namespace ui_core {

// Connects the window's controls to the device search, the module update and the flash worker. A
// write or verify passes DeviceGate, then LoadImage, then StartFlashJob; the worker's reports come
// back through ProcessCopyData and its end through JtagApiTerminate. JtagApi is the shared sign of
// a running job: the stop button and the close query act on it, and the end of the job clears it.
// The port and device fields also serve as state, since they decide whether commands may run.
TfrmMain* frmMain = nullptr;

namespace {

constexpr std::int32_t kRetryCount = 3;

}  // namespace

TfrmMain::TfrmMain(front_end& fe) : window_core(fe) {
    // The first window made becomes frmMain; a later one leaves it alone, and the destructor
    // clears it only for its own window.
    if (frmMain == nullptr) frmMain = this;
    AppPath = fe.program_folder();
}

TfrmMain::~TfrmMain() {
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    FirstActivate = 1;
    LoadConfig();
}

void TfrmMain::later(std::function<void()> f, int delay_ms) {
    std::weak_ptr<int> alive = lifetime_;
    fe_.post(
        [this, alive, f = std::move(f)] {
            if (alive.lock()) guarded(f);
        },
        delay_ms);
}

void TfrmMain::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    const std::optional<ui_report> report = decode_ui_message(record, size_bytes);
    // A record that does not decode is dropped without a message.
    if (!report) return;
    switch (report->kind) {
    case UI_FLASH_MODEL: view_->set_text(control::edFlashModel, report->text); break;
    case UI_FLASH_INFO: view_->set_text(control::edFlashInfo, report->text); break;
    // Status texts go to the state field and the log, UI_LOG texts to the log alone.
    case UI_STATUS: AddLog(report->text, 1); break;
    case UI_LOG: AddLog(report->text, 0); break;
    case UI_PROGRESS:
        if (report->has_value) view_->set_gauge_progress(control::cgProcess, report->value);
        break;
    case UI_PROGRESS_MAX:
        if (report->has_value) view_->set_gauge_max(control::cgProcess, report->value);
        break;
    default: break;
    }
}

void TfrmMain::AddLog(const std::string& text, int flag) {
    if (flag != 0) view_->set_text(control::edCurrentState, text);
    // A worker waits on every report: the line costs it only this copy,
    // however long the log is. The control takes the lines in batches.
    pendingLog_.push_back(text);
    if (logFlushPosted_) return;
    logFlushPosted_ = true;
    later(
        [this] {
            logFlushPosted_ = false;
            FlushLog();
        },
        logFlushDelayMs_);
}

void TfrmMain::FlushLog() {
    if (pendingLog_.empty()) return;
    std::vector<std::string> lines;
    lines.swap(pendingLog_);
    const auto start = std::chrono::steady_clock::now();
    view_->append_lines(control::meLog, lines);
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    logFlushDelayMs_ = static_cast<int>(
        std::clamp<long long>(took_ms * kLogFlushCostFactor, kLogFlushMinDelayMs, kLogFlushMaxDelayMs));
}

void TfrmMain::LoadConfig() {
    // The name is joined as it stands, so AppPath has to end with a separator.
    const platform::ini_file ini(AppPath + "config.ini");
    view_->set_text(control::edImageName, ini.read_string("File", "ImageName", ""));
}

void TfrmMain::SaveConfig() {
    const std::string path = AppPath + "config.ini";
    const std::string name = view_->text(control::edImageName);
    // Saved cut at its line break, the next start would show another path.
    if (!platform::ini_file::holds_value(name)) {
        fe_.show_message(kPathNotSaved);
        return;
    }
    platform::ini_file ini(path);
    if (!ini.write_string("File", "ImageName", name)) throw ui_error("Unable to write to " + path);
}

void TfrmMain::btnSelectImageNameClick() {
    const std::optional<std::string> chosen =
        view_->pick_file("플래쉬 이미지 파일", view_->text(control::edImageName));
    if (!chosen) return;
    view_->set_text(control::edImageName, *chosen);
    // Saved on each choice, so the next FormCreate brings the same file back.
    SaveConfig();
}

bool TfrmMain::DeviceGate() {
    // A search empties both fields when it starts and fills them from its result, so an empty one
    // means there is no device to work with.
    if (view_->text(control::edDeviceName).empty() || view_->text(control::edPortName).empty()) {
        fe_.show_message("먼저 장치 찾기를 수행해 주십시오");
        return false;
    }
    return true;
}

int TfrmMain::LoadImage() {
    ImageStream.reset();
    const std::string path = view_->text(control::edImageName);
    std::vector<std::uint8_t> bytes;
    // Only a regular file is an image: not a directory, a pipe or a device;
    // and none reaches the jobs' 32-bit offsets.
    const platform::file_read read =
        path.empty() ? platform::file_read::absent
                     : platform::read_file(path, bytes, static_cast<std::uint64_t>(qz::IMAGE_MAX_BYTES));
    switch (read) {
    case platform::file_read::ok: break;
    case platform::file_read::too_big: fe_.show_message("이미지 파일이 너무 큽니다. (2 GiB 미만)"); return 1;
    case platform::file_read::cannot_read: throw ui_error("Cannot open file " + path);
    case platform::file_read::absent:
    case platform::file_read::not_regular: fe_.show_message("파일 존재 하지 않습니다."); return 1;
    }
    auto stream = std::make_shared<platform::memory_stream>();
    stream->assign(std::move(bytes));
    ImageStream = std::move(stream);
    return 0;
}

// The stop and image selection buttons are not switched, so they stay usable during a job.
void TfrmMain::setCommandsEnabled(bool enabled) {
    view_->set_enabled(control::btnWriteFlash, enabled);
    view_->set_enabled(control::btnVerifyFlash, enabled);
    view_->set_enabled(control::btnSearchDevice, enabled);
    view_->set_enabled(control::btnSelectModule, enabled);
}

void TfrmMain::btnWriteFlashClick() {
    if (!DeviceGate()) return;
    if (LoadImage() == 1) return;
    // Comes after both checks, because their early returns would leave nobody to enable the
    // buttons again. From here JtagApiTerminate or on_failure does it.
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
    worker_settings settings;
    settings.debug = view_->checked(control::cbTRXDebug);
    settings.window = Handle();
    settings.port_name = view_->text(control::edPortName);
    settings.retry_count = kRetryCount;
    settings.image = ImageStream;
    settings.set_job = verify ? &c_qz_jtag_api::set_job_flash_verify : &c_qz_jtag_api::set_job_flash_write;
    worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* sender) { JtagApiTerminate(sender); };
    hooks.before_job = [this](const c_qz_jtag_api& api) { reset_job_gauge(*view_, api); };
    // The commands must not stay disabled when the thread never ran.
    hooks.on_failure = [this] { setCommandsEnabled(true); };
    start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

void TfrmMain::JtagApiTerminate(platform::TThread* Sender) {
    auto* api = static_cast<c_qz_jtag_api*>(Sender);
    // The job's last lines are in the log before the commands come back.
    FlushLog();
    setCommandsEnabled(true);
    if (api->user_stopped == 0)
        view_->set_gauge_progress(control::cgProcess, view_->gauge_max(control::cgProcess));
    JtagApi = nullptr;
    if (closePending_) later([this] { view_->close(); });
}

void TfrmMain::btnStopClick() {
    // JtagApi stays set and the commands stay disabled until JtagApiTerminate runs.
    if (JtagApi != nullptr) JtagApi->Terminate();
}

bool TfrmMain::on_close_query() {
    // A running job is stopped and runs out first: its reports and its
    // completion still need this window, and the port must be closed.
    if (JtagApi != nullptr) {
        JtagApi->Terminate();
        closePending_ = true;
        return false;
    }
    return true;
}

void TfrmMain::on_activate() {
    // Posted, so the activation event returns before the splash opens. Several activations can
    // queue up before the first call runs, which is why FormActivate tests the flags again.
    if (FirstActivate != 0 && !inFirstActivate_) later([this] { FormActivate(); });
}

void TfrmMain::FormActivate() {
    // The splash and the search run their own loops, in which another
    // activation may arrive; it must not start the sequence again.
    if (FirstActivate == 0 || inFirstActivate_) return;
    inFirstActivate_ = true;
    if (frmSplash != nullptr) frmSplash->ShowModal();
    btnSearchDeviceClick();
    FirstActivate = 0;
    inFirstActivate_ = false;
}

void TfrmMain::btnSearchDeviceClick() {
    if (frmSearchDevice != nullptr) return;
    view_->set_text(control::edPortName, "");
    view_->set_text(control::edDeviceName, "");
    view_->set_text(control::edDevFunc, "");
    const search_result found =
        run_search_device(fe_, view_, Handle(), view_->checked(control::cbTRXDebug));
    view_->set_text(control::edPortName, found.PortName);
    view_->set_text(control::edDeviceName, found.DeviceName);
    view_->set_text(control::edDevFunc, found.FuncName);
    AddLog("qz-jtag ready", 0);
    FlushLog();
}

void TfrmMain::btnSelectModuleClick() {
    if (!DeviceGate()) return;
    run_module_update(
        fe_, view_, AppPath, view_->text(control::edPortName), view_->checked(control::cbTRXDebug),
        [this](const std::string& text) { AddLog(text, 0); }, [this] { btnSearchDeviceClick(); });
    FlushLog();
}

void TfrmMain::on_click(control c) {
    switch (c) {
    case control::btnSearchDevice: btnSearchDeviceClick(); break;
    case control::btnSelectModule: btnSelectModuleClick(); break;
    case control::btnSelectImageName: btnSelectImageNameClick(); break;
    case control::btnWriteFlash: btnWriteFlashClick(); break;
    case control::btnVerifyFlash: btnVerifyFlashClick(); break;
    case control::btnStop: btnStopClick(); break;
    default: break;
    }
}

}  // namespace ui_core
