// The search dialog: port list, timer-driven probes and their completion.
#include "ui/core/search_device.h"

#include <memory>

#include "platform/ascii_case.h"
#include "ui/core/worker_start.h"

namespace ui_core {

// Probes the serial ports one after another until an adapter answers. The timer drives each step:
// tmProcessTimer calls ProbePort, which starts one worker, and JtagApiTerminate either ends the
// dialog or advances the gauge and restarts the timer. The gauge's progress doubles as the index
// into PortList, so changing it changes which port comes next. BuildPortList has to run before the
// first tick, which takes the gauge's range from the list.
TfrmSearchDevice* frmSearchDevice = nullptr;

namespace {

constexpr int kTickMs = 100;
// The worker keeps the name with its terminating NUL.
constexpr std::size_t kMaxPortNameChars = c_qz_jtag_api::PORT_NAME_SIZE - 1;

}  // namespace

std::vector<std::string> sort_port_names(const std::vector<std::string>& names) {
    std::vector<std::string> sorted;
    for (const std::string& name : names) {
        if (name.size() > kMaxPortNameChars) continue;
        // The first entry not below the name. Port names are plain ASCII, and
        // a locale collation would skip the punctuation of /dev paths.
        std::size_t lo = 0, hi = sorted.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (platform::compare_ascii_nocase(sorted[mid], name) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < sorted.size() && platform::compare_ascii_nocase(sorted[lo], name) == 0) continue;
        sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(lo), name);
    }
    return sorted;
}

TfrmSearchDevice::TfrmSearchDevice(front_end& fe, platform::window_handle report_window)
    : window_core(fe), report_window_(report_window) {}

TfrmSearchDevice::~TfrmSearchDevice() = default;

void TfrmSearchDevice::FormCreate() { view_->set_timer(control::tmProcess, kTickMs); }

void TfrmSearchDevice::BuildPortList() { PortList = sort_port_names(fe_.port_names()); }

void TfrmSearchDevice::tmProcessTimer() {
    // Each tick stops the timer, and only a completion that moves on to the next port restarts it,
    // so ticks do not pile up while a probe runs.
    view_->set_timer(control::tmProcess, 0);
    if (InTimer != 0) return;
    InTimer = 1;
    if (FirstTick != 0) {
        FirstTick = 0;
        view_->set_gauge_min(control::cgProcess, 0);
        view_->set_gauge_max(control::cgProcess, static_cast<int>(PortList.size()));
        view_->set_gauge_progress(control::cgProcess, 0);
        // The gauge ignores a maximum of 0, so its readings cannot show that the list is empty;
        // the list itself is tested.
        if (PortList.empty())
            view_->end_modal(mrOk);
        else
            ProbePort();
    } else if (view_->gauge_progress(control::cgProcess) < view_->gauge_max(control::cgProcess)) {
        ProbePort();
    } else {
        // Progress has reached the number of ports without a find: with two ports, the third tick
        // ends up here.
        view_->end_modal(mrOk);
    }
    InTimer = 0;
}

void TfrmSearchDevice::ProbePort() {
    const std::string name =
        PortList.at(static_cast<std::size_t>(view_->gauge_progress(control::cgProcess)));
    view_->set_text(control::lbMsg, "탐색 포트 : " + name);
    worker_settings settings;
    settings.debug = TRXDebug != 0;
    settings.window = report_window_;
    settings.port_name = name;
    settings.retry_count = 1;
    settings.set_job = &c_qz_jtag_api::set_job_search;
    worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* api) { JtagApiTerminate(api); };
    // A probe that cannot be started ends the whole search instead of moving on to the next port.
    hooks.on_failure = [this] { view_->end_modal(mrOk); };
    start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

void TfrmSearchDevice::JtagApiTerminate(c_qz_jtag_api* Sender) {
    // Tested before found, so a stopped search returns empty names even if the last probe had an
    // answer.
    if (Sender->user_stopped != 0) {
        view_->end_modal(mrOk);
    } else if (Sender->found != 0) {
        PortName = Sender->port_name;
        DeviceName = Sender->device_name;
        FuncName = Sender->func_name;
        view_->end_modal(mrOk);
    } else {
        view_->set_gauge_progress(control::cgProcess, view_->gauge_progress(control::cgProcess) + 1);
        view_->set_timer(control::tmProcess, kTickMs);
    }
    JtagApi = nullptr;
}

void TfrmSearchDevice::btnStopClick() {
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmSearchDevice::on_click(control c) {
    if (c == control::btnStop) btnStopClick();
}

void TfrmSearchDevice::on_timer(control c) {
    if (c == control::tmProcess) tmProcessTimer();
}

bool TfrmSearchDevice::on_close_query() {
    // While a probe runs the dialog ends through its completion, with empty
    // results; otherwise at once.
    if (JtagApi != nullptr) {
        JtagApi->Terminate();
        return false;
    }
    // Cancels a pending tick, which could otherwise start a probe after closing was allowed.
    view_->set_timer(control::tmProcess, 0);
    return true;
}

search_result run_search_device(front_end& fe, window_view* owner,
                                platform::window_handle report_window, bool debug) {
    TfrmSearchDevice dialog(fe, report_window);
    const std::unique_ptr<window_view> view =
        fe.create_view(window_kind::search_device, dialog, owner);
    dialog.FormCreate();
    frmSearchDevice = &dialog;
    struct clear {
        ~clear() { frmSearchDevice = nullptr; }
    } clear_on_exit;
    dialog.BuildPortList();
    if (debug) dialog.TRXDebug = 1;
    view->show_modal();
    return {dialog.PortName, dialog.DeviceName, dialog.FuncName};
}

}  // namespace ui_core
