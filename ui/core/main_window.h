// The main window's rules: device fields and their gate, the image file
// and config.ini, the flash write, verify and stop commands, the reports
// of every worker sent to it (state line, gauge, log), closing during a
// job, the first activation, and the search and module commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/memory_stream.h"
#include "platform/window.h"
#include "ui/core/view.h"

namespace ui_core {

// Shown instead of saving a chosen path that config.ini cannot hold.
constexpr const char* kPathNotSaved = "줄바꿈 문자가 들어 있는 경로는 config.ini에 저장할 수 없습니다.";

// How long pending log lines wait for their flush: kLogFlushCostFactor
// times what the last flush took, within these bounds. A log control whose
// every change costs more as its text grows (Wine's edit) is then changed
// less often as it grows: about a hundredth of the GUI thread's time goes
// to those changes until the longest wait is reached.
constexpr int kLogFlushMinDelayMs = 250;
constexpr int kLogFlushMaxDelayMs = 2000;
constexpr int kLogFlushCostFactor = 100;

class TfrmMain : public window_core {
public:
    explicit TfrmMain(front_end& fe);
    ~TfrmMain() override;

    // Once the view is attached: FirstActivate = 1, then LoadConfig.
    void FormCreate();

    void ProcessCopyData(const void* record, std::uint32_t size_bytes) override;
    // Appends text to the log; a non-zero flag shows it in the state line
    // first. The state line changes at once; the line joins the log's
    // pending lines, which FlushLog hands to meLog shortly after.
    void AddLog(const std::string& text, int flag);
    // Brings meLog up to date: every pending line, in order, in one change.
    // Runs by itself kLogFlushMinDelayMs or more after the first pending
    // line, and at the end of every job, search and module dialog; whatever
    // reads the log calls it first.
    void FlushLog();
    void LoadConfig();
    // Throws ui_error "Unable to write to <path>" when config.ini cannot be
    // written. A path with a line break is not saved: a message says so.
    void SaveConfig();
    // 0 when loaded, 1 when refused after its message; throws ui_error
    // "Cannot open file <path>" for a file that cannot be read.
    int LoadImage();
    // false after its message when the device or port field is empty.
    bool DeviceGate();
    void StartFlashWrite();
    void StartFlashVerify();
    void JtagApiTerminate(platform::TThread* Sender);

    void FormActivate();
    void btnSearchDeviceClick();
    void btnSelectModuleClick();
    void btnSelectImageNameClick();
    void btnWriteFlashClick();
    void btnVerifyFlashClick();
    void btnStopClick();

    platform::window_handle Handle() const { return view_ != nullptr ? view_->handle() : 0; }

    std::string AppPath;
    int FirstActivate = 0;
    c_qz_jtag_api* JtagApi = nullptr;
    // Shared with the running worker, which keeps it alive until it is gone.
    std::shared_ptr<platform::memory_stream> ImageStream;

protected:
    void on_click(control c) override;
    void on_activate() override;
    bool on_close_query() override;

private:
    void StartFlashJob(bool verify);
    void setCommandsEnabled(bool enabled);
    // Runs f in the GUI thread delay_ms or more from now, while this window
    // still exists.
    void later(std::function<void()> f, int delay_ms = 0);

    bool inFirstActivate_ = false;
    bool closePending_ = false;
    std::vector<std::string> pendingLog_;
    bool logFlushPosted_ = false;
    int logFlushDelayMs_ = kLogFlushMinDelayMs;
    // Alive as long as the window: completion handlers and later calls check it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The main window, from its construction to its destruction.
extern TfrmMain* frmMain;

}  // namespace ui_core
