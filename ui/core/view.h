// What a window's core asks of the screen: one view per window, and the
// front end that creates views and owns the program-wide boxes. A Qt or a
// Win32 front end implements these; the cores never include a toolkit.
// Every call comes from the GUI thread and returns without waiting on a
// worker. Text is UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window.h"

namespace ui_core {

// The controls the cores address, named as on the forms. A name used by
// several forms (cgProcess, btnStop, ...) means that form's own control.
enum class control {
    form,  // the window itself (a click on its margin)
    // main window
    edDeviceName, edPortName, edDevFunc, cbTRXDebug, btnSearchDevice, btnSelectModule,
    edImageName, btnSelectImageName, edFlashModel, edFlashInfo, btnWriteFlash,
    btnVerifyFlash, edCurrentState, cgProcess, btnStop, meLog,
    // search dialog
    lbMsg, tmProcess,
    // module dialog
    lbModuleList, meModuleInfo, btnClose,
    // splash
    Image1, Label1, Label2, Label3, Label4, Label5,
};

// The control's name on its form ("edImageName"); "" for form.
const char* control_name(control c);

// A view asked for a control its form does not have: a programming error,
// raised by every front end alike ("no such control: lbMsg").
class missing_control : public std::logic_error {
public:
    explicit missing_control(control c);
};

enum class window_kind { main, search_device, module_update, splash };

// Modal results as the forms use them.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class window_core;

// One window on the screen. Setting a value never calls back into the core.
class window_view {
public:
    virtual ~window_view() = default;

    // The handle the window's workers report to (Qt: a platform::register_window
    // handle; Win32: the HWND); each report it receives goes to the core's ProcessCopyData.
    virtual platform::window_handle handle() const = 0;

    // Each call on a control this window's form lacks throws missing_control.

    // An edit's, a label's or a memo's whole text.
    virtual void set_text(control c, const std::string& text) = 0;
    virtual std::string text(control c) const = 0;
    // A memo: adds text as its last line.
    virtual void append_line(control c, const std::string& text) = 0;
    // A memo: adds the texts as its last lines, in order, in one change of
    // the control; its text is then what append_line of each would make it.
    virtual void append_lines(control c, const std::vector<std::string>& texts) = 0;
    // Paints the control now instead of at the next idle moment.
    virtual void repaint(control c) = 0;
    // A button, edit, list box or check box takes input (true) or not.
    virtual void set_enabled(control c, bool enabled) = 0;
    // A check box is ticked.
    virtual bool checked(control c) const = 0;

    // The gauge, with its own rules: a minimum at or above the maximum and a
    // maximum of 0 or at or below the minimum are ignored; progress is kept
    // within the range.
    virtual void set_gauge_min(control c, int value) = 0;
    virtual void set_gauge_max(control c, int value) = 0;
    virtual void set_gauge_progress(control c, int value) = 0;
    virtual int gauge_progress(control c) const = 0;
    virtual int gauge_max(control c) const = 0;

    // A list box: replaces its items, leaving no current row.
    virtual void set_items(control c, const std::vector<std::string>& items) = 0;
    // The current row, -1 for none; setting -1 clears it.
    virtual int current_row(control c) const = 0;
    virtual void set_current_row(control c, int row) = 0;

    // A timer: interval_ms above 0 (re)starts it, 0 stops it; each tick
    // calls the core's timer_tick.
    virtual void set_timer(control c, int interval_ms) = 0;

    // The file picker over this window: title, the path to start from ("" for
    // none); the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> pick_file(const std::string& title,
                                                 const std::string& initial_path) = 0;

    // Shows a window that runs without a modal loop (the main window) at its
    // place; the first show counts as an activation where none comes.
    virtual void show() = 0;
    // Shows the window modally and returns its modal result once end_modal ran.
    virtual int show_modal() = 0;
    // Ends the modal run of this window with result (above mrNone).
    virtual void end_modal(int result) = 0;
    // Closes the window as its close box does: the core's close_query decides.
    virtual void close() = 0;
};

// The front end: creates views and shows what belongs to the program, not
// to one window.
class front_end {
public:
    virtual ~front_end() = default;

    // A new, hidden view of a window of this kind, owned by the window of
    // owner (nullptr: none), with core attached: core draws on it and its
    // events go to core. Every view of the program is made here.
    std::unique_ptr<window_view> create_view(window_kind kind, window_core& core,
                                             window_view* owner);

    // ShowMessage: a modal box with the text and an OK button.
    virtual void show_message(const std::string& text) = 0;
    // The message loop's exception box: the text, an error icon, an OK button.
    virtual void show_error_box(const std::string& text) = 0;
    // Opens the address in the desktop's browser; a failure is not reported.
    virtual void open_web_page(const std::string& address) = 0;
    // Runs call in the GUI thread's event loop (modal loops included) after
    // at least delay_ms; never from inside this call.
    virtual void post(std::function<void()> call, int delay_ms) = 0;

    // The program's folder, ending with the path separator.
    virtual std::string program_folder() const = 0;
    // The machine's serial port names, unsorted.
    virtual std::vector<std::string> port_names() const = 0;

protected:
    // The toolkit's view of the kind for create_view, whose events go to core.
    virtual std::unique_ptr<window_view> make_view(window_kind kind, window_core& core,
                                                   window_view* owner) = 0;
};

// The events a view forwards to its window's core, GUI thread only. None
// throws: an exception a rule raises is shown in the error box and the
// event loop goes on.
class window_core {
public:
    explicit window_core(front_end& fe) : fe_(fe) {}
    virtual ~window_core() = default;
    window_core(const window_core&) = delete;
    window_core& operator=(const window_core&) = delete;

    // A button, picture, label or the form's margin was clicked (left button).
    void click(control c) noexcept;
    // A list box's current row changed by the user.
    void row_change(control c) noexcept;
    // A timer set with set_timer ticked.
    void timer_tick(control c) noexcept;
    // The window was activated (the first show counts where no activation comes).
    void activate() noexcept;
    // The close box, Escape or close(): true when the window may close; a
    // modal window closed this way ends with mrCancel unless it has a result.
    bool close_query() noexcept;

    // One received copy-data report; record is valid only during the call.
    virtual void ProcessCopyData(const void* record, std::uint32_t size_bytes) = 0;

    // The view this core draws on: front_end::create_view sets it (a test
    // that makes a toolkit's view by hand sets it itself).
    void attach(window_view& view) { view_ = &view; }

protected:
    virtual void on_click(control) {}
    virtual void on_row_change(control) {}
    virtual void on_timer(control) {}
    virtual void on_activate() {}
    virtual bool on_close_query() { return true; }

    // Runs f; an exception it raises is shown in the error box.
    void guarded(const std::function<void()>& f) noexcept;

    front_end& fe_;
    window_view* view_ = nullptr;
};

// Inside a catch block: shows the exception being handled in the error box
// (its message, or an empty text for one that is not a std::exception).
void show_escaped_exception(front_end& fe) noexcept;

}  // namespace ui_core
