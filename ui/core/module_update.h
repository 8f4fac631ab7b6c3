// The module update dialog's rules: the module folder listing, the chosen
// module's description and image, the module write and its close rules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/memory_stream.h"
#include "ui/core/view.h"

namespace ui_core {

// Where the dialog comes up on the screen: its outer top-left corner, the
// same whatever window owns it.
constexpr int kModuleFormLeft = 293;
constexpr int kModuleFormTop = 176;

// The most of a module.info that the description shows: a description is a
// few lines, and what lies beyond is not read.
constexpr std::size_t kModuleInfoMaxBytes = 64 * 1024;

// Module names in list order: without regard to case first, then as bytes.
std::vector<std::string> sort_module_names(std::vector<std::string> names);

class TfrmModuleUpdate : public window_core {
public:
    // main_log appends a line to the main window's log, its state line untouched.
    TfrmModuleUpdate(front_end& fe, std::function<void(const std::string&)> main_log);
    ~TfrmModuleUpdate() override;

    void ListModules();
    void lbModuleListClick();
    void btnWriteFlashClick();
    void StartModuleWrite();
    void btnStopClick();
    void btnCloseClick();
    void JtagApiTerminate(c_qz_jtag_api* Sender);
    void ProcessCopyData(const void* record, std::uint32_t size_bytes) override;
    void SetState(const std::string& text);

    // The module folder beside the program file, ending with its separator.
    std::string ModuleFolder() const;
    // The list's lines, in their order.
    const std::vector<std::string>& ModuleNames() const { return modules_; }

    c_qz_jtag_api* JtagApi = nullptr;
    std::string PortName;
    std::string AppPath;
    // Shared with the running worker, which keeps it alive until it is gone.
    std::shared_ptr<platform::memory_stream> ModuleStream;
    int TRXDebug = 0;

    // The view this dialog draws on (nullptr until attached).
    window_view* View() const { return view_; }

protected:
    void on_click(control c) override;
    void on_row_change(control c) override;
    // Closing is refused while a module write runs.
    bool on_close_query() override;

private:
    // The image and this dialog must stay as they are until the write ends.
    void setWriting(bool writing);

    std::function<void(const std::string&)> main_log_;
    std::vector<std::string> modules_;
    // A write's completion acts only while this dialog exists.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The dialog while the module command shows it, else nullptr.
extern TfrmModuleUpdate* frmModuleUpdate;

// The module command after its device gate, from the creation of the dialog
// to its deletion: lists the modules, shows the dialog modally over owner
// and, when it ends with mrOk, runs on_ok while the dialog still exists.
// Returns the modal result. frmModuleUpdate is set meanwhile.
int run_module_update(front_end& fe, window_view* owner, const std::string& AppPath,
                      const std::string& PortName, bool debug,
                      std::function<void(const std::string&)> main_log,
                      const std::function<void()>& on_ok);

}  // namespace ui_core
