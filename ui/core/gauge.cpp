// Gauge range rules.
#include "ui/core/gauge.h"

#include <algorithm>

namespace ui_core {

// Keeps the minimum below the maximum and the progress between them, and reports a change only
// when the whole percentage moves.
bool gauge_model::set_min_value(int value) {
    if (value >= max_value_) return false;
    min_value_ = value;
    progress_ = std::max(progress_, min_value_);
    return changed();
}

bool gauge_model::set_max_value(int value) {
    if (value == 0 || value <= min_value_) return false;
    max_value_ = value;
    progress_ = std::min(progress_, max_value_);
    return changed();
}

bool gauge_model::set_progress(int value) {
    progress_ = std::clamp(value, min_value_, max_value_);
    return changed();
}

int gauge_model::percent_done() const {
    // Widened first: the span of two ints, or the product with 100, can overflow an int.
    const long long span = static_cast<long long>(max_value_) - min_value_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(progress_) - min_value_) * 100 / span);
}

bool gauge_model::changed() {
    const int percent = percent_done();
    // With a range of 0 .. 1000, going from 0 to 9 still shows 0, while 10 shows 1.
    if (percent == shown_percent_) return false;
    shown_percent_ = percent;
    return true;
}

}  // namespace ui_core
