// The module dialog: module folder listing, description, image and write.
#include "ui/core/module_update.h"

#include <algorithm>

#include "adapter/ui_report.h"
#include "platform/ascii_case.h"
#include "platform/code_page_text.h"
#include "platform/file_system.h"
#include "platform/folder.h"
#include "ui/core/error.h"
#include "ui/core/worker_start.h"

namespace ui_core {

// Runs the module dialog from its folder listing to the end of a write. ListModules fills the list
// and selects the first row; lbModuleListClick then loads that module's description and its image
// into ModuleStream, without which btnWriteFlashClick does not call StartModuleWrite. The worker's
// reports come in through ProcessCopyData and its end through JtagApiTerminate. A non-null JtagApi
// marks a running write: closing is refused and Stop has something to terminate until the
// completion clears it. run_module_update owns the dialog and its view for one modal run.
TfrmModuleUpdate* frmModuleUpdate = nullptr;

namespace {

constexpr std::int32_t kPageSize = 256;
constexpr std::int32_t kRetryCount = 3;
constexpr int kGaugeMax = 100;

}  // namespace

std::vector<std::string> sort_module_names(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int folded = platform::compare_ascii_nocase(a, b);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

TfrmModuleUpdate::TfrmModuleUpdate(front_end& fe, std::function<void(const std::string&)> main_log)
    : window_core(fe), main_log_(std::move(main_log)) {}

TfrmModuleUpdate::~TfrmModuleUpdate() = default;

void TfrmModuleUpdate::ProcessCopyData(const void* record, std::uint32_t size_bytes) {
    const std::optional<ui_report> report = decode_ui_message(record, size_bytes);
    if (!report) return;
    if (report->kind == UI_STATUS) {
        if (main_log_) main_log_(report->text);
        SetState(report->text);
    } else if (report->kind == UI_PROGRESS && report->has_value) {
        view_->set_gauge_progress(control::cgProcess, report->value);
    }
}

void TfrmModuleUpdate::SetState(const std::string& text) {
    view_->set_text(control::edCurrentState, text);
    view_->repaint(control::edCurrentState);
}

std::string TfrmModuleUpdate::ModuleFolder() const { return AppPath + "vozuzize/"; }

void TfrmModuleUpdate::ListModules() {
    modules_ = sort_module_names(platform::plain_sub_folders(ModuleFolder()));
    view_->set_items(control::lbModuleList, modules_);
    view_->set_text(control::meModuleInfo, "");
    if (!modules_.empty()) view_->set_current_row(control::lbModuleList, 0);
    // Setting the row from code does not call back into the core, so the handler is called here;
    // with no modules it shows the notice instead.
    lbModuleListClick();
}

void TfrmModuleUpdate::lbModuleListClick() {
    view_->set_gauge_min(control::cgProcess, 0);
    view_->set_gauge_max(control::cgProcess, kGaugeMax);
    view_->set_gauge_progress(control::cgProcess, 0);
    view_->set_text(control::edCurrentState, "");
    view_->set_text(control::meModuleInfo, "");
    if (modules_.empty()) {
        view_->append_line(control::meModuleInfo, "제공되는 모듈이 하나도 없습니다.");
        return;
    }
    const int row = view_->current_row(control::lbModuleList);
    if (row < 0 || static_cast<std::size_t>(row) >= modules_.size()) return;
    const std::string folder = ModuleFolder() + modules_[static_cast<std::size_t>(row)] + "/";
    ModuleStream.reset();
    const std::string infoPath = folder + "module.info";
    std::vector<std::uint8_t> info;
    switch (platform::read_file(infoPath, info, kModuleInfoMaxBytes, platform::over_limit::cut)) {
    case platform::file_read::ok: break;
    case platform::file_read::cannot_read:
    case platform::file_read::too_big: throw ui_error("Cannot open file " + infoPath);
    case platform::file_read::absent:
    case platform::file_read::not_regular:
        view_->append_line(control::meModuleInfo, "설명 파일이 없습니다.");
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(info.data()), info.size());
    // One call for the whole description, however many lines it has.
    const std::vector<std::string> lines = info.size() < kModuleInfoMaxBytes
                                               ? platform::text_file_lines(bytes)
                                               : platform::text_file_head_lines(bytes);
    std::string description;
    for (std::size_t i = 0; i < lines.size(); ++i) description += (i == 0 ? "" : "\n") + lines[i];
    if (!lines.empty()) view_->set_text(control::meModuleInfo, description);
    const std::string binPath = folder + "module.bin";
    std::vector<std::uint8_t> image;
    switch (platform::read_file(binPath, image)) {
    case platform::file_read::ok: break;
    case platform::file_read::cannot_read:
    case platform::file_read::too_big: throw ui_error("Cannot open file " + binPath);
    case platform::file_read::absent:
    case platform::file_read::not_regular:
        view_->append_line(control::meModuleInfo, "모듈 파일이 없습니다.");
        return;
    }
    auto stream = std::make_shared<platform::memory_stream>();
    stream->assign(std::move(image));
    ModuleStream = std::move(stream);
}

void TfrmModuleUpdate::btnWriteFlashClick() {
    if (!ModuleStream) {
        fe_.show_message("모듈 이미지가 없습니다.");
        return;
    }
    // Disabled before the start, so that a second click cannot start another worker; on_failure
    // and JtagApiTerminate enable it again.
    view_->set_enabled(control::btnWriteFlash, false);
    StartModuleWrite();
}

void TfrmModuleUpdate::setWriting(bool writing) {
    view_->set_enabled(control::lbModuleList, !writing);
    view_->set_enabled(control::btnClose, !writing);
}

void TfrmModuleUpdate::StartModuleWrite() {
    worker_settings settings;
    settings.debug = TRXDebug != 0;
    settings.window = view_->handle();
    settings.port_name = PortName;
    settings.retry_count = kRetryCount;
    settings.image = ModuleStream;
    settings.page_size = kPageSize;
    settings.set_job = &c_qz_jtag_api::set_job_module_write;
    worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* api) { JtagApiTerminate(api); };
    hooks.before_job = [this](const c_qz_jtag_api& api) {
        reset_job_gauge(*view_, api);
        setWriting(true);
    };
    hooks.on_failure = [this] {
        setWriting(false);
        view_->set_enabled(control::btnWriteFlash, true);
    };
    start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

void TfrmModuleUpdate::JtagApiTerminate(c_qz_jtag_api* Sender) {
    view_->set_enabled(control::btnWriteFlash, true);
    setWriting(false);
    // A write stopped by the user leaves the gauge where it was and the dialog open, ready for
    // another try. Otherwise the gauge is filled and the dialog ends with mrOk, which makes
    // run_module_update call on_ok.
    if (Sender->user_stopped == 0) {
        view_->set_gauge_progress(control::cgProcess, view_->gauge_max(control::cgProcess));
        view_->end_modal(mrOk);
    }
    JtagApi = nullptr;
}

void TfrmModuleUpdate::btnStopClick() {
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmModuleUpdate::btnCloseClick() { view_->close(); }

void TfrmModuleUpdate::on_click(control c) {
    switch (c) {
    case control::lbModuleList: lbModuleListClick(); break;
    case control::btnWriteFlash: btnWriteFlashClick(); break;
    case control::btnStop: btnStopClick(); break;
    case control::btnClose: btnCloseClick(); break;
    default: break;
    }
}

void TfrmModuleUpdate::on_row_change(control c) {
    if (c == control::lbModuleList) lbModuleListClick();
}

bool TfrmModuleUpdate::on_close_query() { return JtagApi == nullptr; }

int run_module_update(front_end& fe, window_view* owner, const std::string& AppPath,
                      const std::string& PortName, bool debug,
                      std::function<void(const std::string&)> main_log,
                      const std::function<void()>& on_ok) {
    TfrmModuleUpdate dialog(fe, std::move(main_log));
    const std::unique_ptr<window_view> view =
        fe.create_view(window_kind::module_update, dialog, owner);
    frmModuleUpdate = &dialog;
    struct clear {
        ~clear() { frmModuleUpdate = nullptr; }
    } clear_on_exit;
    dialog.AppPath = AppPath;
    dialog.ListModules();
    dialog.PortName = PortName;
    if (debug) dialog.TRXDebug = 1;
    const int result = view->show_modal();
    if (result == mrOk && on_ok) on_ok();
    return result;
}

}  // namespace ui_core
