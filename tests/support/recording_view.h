// A front end without a toolkit for the windows' cores: views that record
// what the cores show, a modal loop that pumps the GUI thread's queue and
// fires timers and posted calls, and scripted boxes, folder and ports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui_dispatch.h"
#include "platform/window.h"
#include "ui/core/gauge.h"
#include "ui/core/view.h"

namespace core_test {

// Keeps each view's state in maps keyed by control, which a test reads and fills directly. A
// core's calls write to the maps, while click, choose_row, due timers and copy-data messages go
// the other way, into the core. Timers and posted calls move on only inside pass, which run_until
// repeats; show_modal runs that same loop, so a window opened from within a pass nests another
// loop. The front end holds plain pointers to its live views and must outlive them, since a view's
// destructor removes itself from that list.
class recording_front_end;

class recording_view : public ui_core::window_view {
public:
    using clock = std::chrono::steady_clock;

    recording_view(recording_front_end& fe, ui_core::window_kind of_kind, ui_core::window_core& to)
        : fe_(fe), kind(of_kind), core(to) {
        handle_ = platform::register_window([this](const platform::copy_data_struct& d) {
            if (on_report) on_report(d);
            this->core.ProcessCopyData(d.lpData, d.cbData);
        });
    }
    ~recording_view() override;

    platform::window_handle handle() const override { return handle_; }

    void set_text(ui_core::control c, const std::string& t) override {
        ++text_calls[c];
        texts[c] = t;
        lines[c] = t.empty() ? 0 : 1;
    }
    std::string text(ui_core::control c) const override {
        const auto it = texts.find(c);
        return it == texts.end() ? std::string() : it->second;
    }
    void append_line(ui_core::control c, const std::string& t) override {
        ++text_calls[c];
        add_line(c, t);
        ++changes[c];
    }
    void append_lines(ui_core::control c, const std::vector<std::string>& ts) override {
        ++text_calls[c];
        for (const std::string& t : ts) add_line(c, t);
        ++changes[c];
        if (on_append_lines) on_append_lines();
    }
    void repaint(ui_core::control c) override { ++repaints[c]; }
    void set_enabled(ui_core::control c, bool on) override { disabled[c] = !on; }
    bool enabled(ui_core::control c) const {
        const auto it = disabled.find(c);
        return it == disabled.end() || !it->second;
    }
    bool checked(ui_core::control c) const override {
        const auto it = ticks.find(c);
        return it != ticks.end() && it->second;
    }

    void set_gauge_min(ui_core::control c, int v) override { gauges[c].set_min_value(v); }
    void set_gauge_max(ui_core::control c, int v) override { gauges[c].set_max_value(v); }
    void set_gauge_progress(ui_core::control c, int v) override { gauges[c].set_progress(v); }
    int gauge_progress(ui_core::control c) const override { return gauge(c).progress(); }
    int gauge_max(ui_core::control c) const override { return gauge(c).max_value(); }
    ui_core::gauge_model gauge(ui_core::control c) const {
        const auto it = gauges.find(c);
        return it == gauges.end() ? ui_core::gauge_model{} : it->second;
    }

    void set_items(ui_core::control c, const std::vector<std::string>& list) override {
        items[c] = list;
        // A new list drops the selection without calling the core's row_change; only choose_row
        // reports a change.
        rows[c] = -1;
    }
    int current_row(ui_core::control c) const override {
        const auto it = rows.find(c);
        return it == rows.end() ? -1 : it->second;
    }
    void set_current_row(ui_core::control c, int row) override { rows[c] = row; }

    void set_timer(ui_core::control c, int interval_ms) override {
        // Setting a timer restarts its wait from now, and an interval of 0 or less turns it off.
        // The history records such stops as well.
        timers[c] = {interval_ms, clock::now()};
        timer_history.push_back(interval_ms);
    }
    bool timer_on(ui_core::control c) const {
        const auto it = timers.find(c);
        return it != timers.end() && it->second.interval_ms > 0;
    }

    std::optional<std::string> pick_file(const std::string&, const std::string&) override {
        return picked;
    }

    void show() override { visible = true; }
    int show_modal() override;
    void end_modal(int r) override {
        if (r > ui_core::mrNone) result = r;
    }
    void close() override {
        if (core.close_query()) end_modal(result > ui_core::mrNone ? result : ui_core::mrCancel);
    }

    // The operator's acts, as the toolkit delivers them.
    void click(ui_core::control c) { core.click(c); }
    void choose_row(ui_core::control c, int row) {
        // The row is stored first so that the core reads the new one from current_row during
        // row_change.
        rows[c] = row;
        core.row_change(c);
    }

    // Fires the timers that are due; true when one fired.
    bool fire_due_timers() {
        bool fired = false;
        for (auto& [c, t] : timers) {
            if (t.interval_ms <= 0) continue;
            if (clock::now() - t.since < std::chrono::milliseconds(t.interval_ms)) continue;
            // Restarted before the tick, because the tick may set the timer anew or open a modal
            // loop that comes through here again. Missed intervals are not made up: a 10 ms timer
            // visited after 35 ms ticks once.
            t.since = clock::now();
            core.timer_tick(c);
            fired = true;
        }
        return fired;
    }

    recording_front_end& fe_;
    ui_core::window_kind kind;
    ui_core::window_core& core;
    // The view it was made over, nullptr for none.
    ui_core::window_view* owner = nullptr;
    // show() was called (a modal run sets shown only while it lasts).
    bool visible = false;
    bool shown = false;
    int result = ui_core::mrNone;
    std::map<ui_core::control, std::string> texts;
    std::map<ui_core::control, int> lines;
    // set_text, append_line and append_lines calls, each one a call into the toolkit.
    std::map<ui_core::control, int> text_calls;
    // Sees each report sent to handle() before the core does.
    std::function<void(const platform::copy_data_struct&)> on_report;
    // Calls that changed a memo: one per append_line, one per append_lines.
    std::map<ui_core::control, int> changes;
    // Runs inside each append_lines, after the lines are in.
    std::function<void()> on_append_lines;
    std::map<ui_core::control, int> repaints;
    std::map<ui_core::control, bool> disabled;
    std::map<ui_core::control, bool> ticks;
    std::map<ui_core::control, ui_core::gauge_model> gauges;
    std::map<ui_core::control, std::vector<std::string>> items;
    std::map<ui_core::control, int> rows;
    struct timer {
        int interval_ms = 0;
        clock::time_point since;
    };
    std::map<ui_core::control, timer> timers;
    std::vector<int> timer_history;
    std::optional<std::string> picked;

private:
    void add_line(ui_core::control c, const std::string& t) {
        std::string& memo = texts[c];
        if (!memo.empty() || lines[c] > 0) memo += "\n";
        memo += t;
        ++lines[c];
    }

    platform::window_handle handle_ = 0;
};

class recording_front_end : public ui_core::front_end {
public:
    using clock = std::chrono::steady_clock;

    // The earlier dispatcher is remembered and put back by the destructor, before the gui member
    // is destroyed.
    recording_front_end() : previous_(platform::installed_gui_dispatcher()) {
        platform::install_gui_dispatcher(&gui);
    }
    ~recording_front_end() override { platform::install_gui_dispatcher(previous_); }

    void show_message(const std::string& text) override { messages.push_back(text); }
    void show_error_box(const std::string& text) override { errors.push_back(text); }
    void open_web_page(const std::string& address) override { opened.push_back(address); }
    void post(std::function<void()> call, int delay_ms) override {
        posted.push_back({std::move(call), clock::now() + std::chrono::milliseconds(delay_ms)});
        post_delays_ms.push_back(delay_ms);
    }
    std::string program_folder() const override { return folder; }
    std::vector<std::string> port_names() const override { return ports; }

    // The live view of that kind, the innermost when several exist.
    recording_view* view_of(ui_core::window_kind kind) const {
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if ((*it)->kind == kind) return *it;
        return nullptr;
    }

    // One pass of the event loop: queued calls from workers, due timers,
    // due posted calls, then the test's own step.
    void pass() {
        gui.pump_until([] { return false; }, std::chrono::milliseconds(1));
        const std::vector<recording_view*> views = live;
        for (recording_view* v : views)
            if (std::find(live.begin(), live.end(), v) != live.end()) v->fire_due_timers();
        for (std::size_t i = 0; i < posted.size();) {
            if (hold_posted || posted[i].due > clock::now()) {
                ++i;
                continue;
            }
            auto call = std::move(posted[i].call);
            posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(i));
            call();
        }
        if (each_pass) each_pass();
    }

    // Runs every call posted so far now, however far off its time is.
    void run_posted_now() {
        std::vector<posted_call> due;
        due.swap(posted);
        for (posted_call& p : due) p.call();
    }

    // Runs passes until pred holds or the time is up; returns pred().
    bool run_until(const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = clock::now() + timeout;
        // The condition is tested before the deadline, so one met during the last pass still
        // counts as success.
        while (!pred()) {
            if (clock::now() >= deadline) return false;
            pass();
        }
        return true;
    }

    platform::queue_dispatcher gui;
    std::vector<recording_view*> live;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> opened;
    std::string folder;
    std::vector<std::string> ports;
    // Called at every pass of every loop, modal ones included.
    std::function<void()> each_pass;
    // The delay of every call posted so far, in order.
    std::vector<int> post_delays_ms;
    // While set, posted calls wait however long they are overdue.
    bool hold_posted = false;
    // A modal loop left open longer than this is ended, so a failing test
    // fails instead of hanging.
    std::chrono::milliseconds modal_limit{20000};

protected:
    std::unique_ptr<ui_core::window_view> make_view(ui_core::window_kind kind,
                                                    ui_core::window_core& core,
                                                    ui_core::window_view* owner) override {
        auto view = std::make_unique<recording_view>(*this, kind, core);
        view->owner = owner;
        live.push_back(view.get());
        return view;
    }

private:
    platform::gui_dispatcher* previous_;
    struct posted_call {
        std::function<void()> call;
        clock::time_point due;
    };
    std::vector<posted_call> posted;
};

inline recording_view::~recording_view() {
    platform::unregister_window(handle_);
    auto& live = fe_.live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

inline int recording_view::show_modal() {
    shown = true;
    // Clears the result of an earlier showing, which would otherwise end this loop at once.
    result = ui_core::mrNone;
    if (!fe_.run_until([this] { return result != ui_core::mrNone; }, fe_.modal_limit)) {
        // Records a failure without leaving the function, so the core still gets a result,
        // mrCancel, and can unwind.
        ADD_FAILURE() << "a modal loop was left open";
        result = ui_core::mrCancel;
    }
    shown = false;
    return result;
}

}  // namespace core_test
