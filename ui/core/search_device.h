// The adapter search dialog's rules: the sorted port list, one probe per
// timer tick, and the completion that ends the search or moves on.
#pragma once

#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/window.h"
#include "ui/core/view.h"

namespace ui_core {

// Sorted without regard to case, character by character (COM10 before
// COM2); a name equal to one already taken, ignoring case, is dropped, so
// the first spelling met wins. A name longer than the worker holds
// (c_qz_jtag_api::PORT_NAME_SIZE - 1, 127 characters) cannot be opened and
// is dropped.
std::vector<std::string> sort_port_names(const std::vector<std::string>& names);

class TfrmSearchDevice : public window_core {
public:
    // Probes report to report_window (the main window).
    TfrmSearchDevice(front_end& fe, platform::window_handle report_window);
    ~TfrmSearchDevice() override;

    // Once the view is attached: the timer runs from the dialog's creation.
    void FormCreate();
    void BuildPortList();
    void tmProcessTimer();
    void ProbePort();
    void JtagApiTerminate(c_qz_jtag_api* Sender);
    void btnStopClick();
    // Probes report to the main window, never here.
    void ProcessCopyData(const void*, std::uint32_t) override {}

    int FirstTick = 1;
    int InTimer = 0;
    std::vector<std::string> PortList;
    c_qz_jtag_api* JtagApi = nullptr;
    std::string PortName;
    std::string DeviceName;
    std::string FuncName;
    int TRXDebug = 0;

    // The view this dialog draws on (nullptr until attached).
    window_view* View() const { return view_; }

protected:
    void on_click(control c) override;
    void on_timer(control c) override;
    // The close box acts as Stop while a probe runs.
    bool on_close_query() override;

private:
    platform::window_handle report_window_;
    // A probe's completion acts only while this dialog exists.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The dialog while the search command shows it, else nullptr.
extern TfrmSearchDevice* frmSearchDevice;

struct search_result {
    std::string PortName;
    std::string DeviceName;
    std::string FuncName;
};

// The search command from the creation of the dialog to its deletion:
// builds its port list, shows it modally over owner and returns its
// results (all empty unless the adapter answered). frmSearchDevice is set
// meanwhile.
search_result run_search_device(front_end& fe, window_view* owner,
                                platform::window_handle report_window, bool debug);

}  // namespace ui_core
