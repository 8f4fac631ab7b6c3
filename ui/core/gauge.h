// The gauge's range rules, shared by every front end's gauge control.
#pragma once

namespace ui_core {

class gauge_model {
public:
    int min_value() const { return min_value_; }
    int max_value() const { return max_value_; }
    int progress() const { return progress_; }

    // Each returns true when the shown whole percentage changed (repaint).
    // A minimum at or above the maximum is ignored.
    bool set_min_value(int value);
    // A maximum of 0, or one at or below the minimum, is ignored.
    bool set_max_value(int value);
    // Kept within min_value .. max_value.
    bool set_progress(int value);

    // The whole percentage of the range done, rounded down.
    int percent_done() const;

private:
    bool changed();

    int min_value_ = 0;
    int max_value_ = 100;
    int progress_ = 0;
    int shown_percent_ = 0;
};

}  // namespace ui_core
