// The gauge's range rules that every front end's gauge follows.
#include <gtest/gtest.h>

#include "ui/core/gauge.h"

namespace {

// Checks how gauge_model keeps progress within its range, rounds the percentage and refuses a
// limit that would leave no range. Its setters work on shared state, so their order matters:
// progress is clamped against the limits in force at that moment. Their bool result tells whether
// a repaint is needed.
TEST(gauge, range_rules) {
    struct row {
        const char* name;
        int max;
        int progress;
        int want_max;
        int want_progress;
        int want_percent;
    };
    // A refused maximum leaves the default of 100, so progress 40 reads as 40 %. 2 of 3 is 66.67 %
    // and gives 66.
    const row rows[] = {
        {"within_range", 200, 50, 200, 50, 25},     {"above_max_clamps", 8, 9, 8, 8, 100},
        {"below_min_clamps", 8, -3, 8, 0, 0},       {"max_0_ignored", 0, 40, 100, 40, 40},
        {"percent_rounded_down", 3, 2, 3, 2, 66},   {"negative_max_ignored", -5, 10, 100, 10, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ui_core::gauge_model gauge;
        gauge.set_progress(0);
        gauge.set_min_value(0);
        gauge.set_max_value(r.max);
        gauge.set_progress(r.progress);
        EXPECT_EQ(gauge.max_value(), r.want_max);
        EXPECT_EQ(gauge.progress(), r.want_progress);
        EXPECT_EQ(gauge.percent_done(), r.want_percent);
    }
}

// The minimum must stay strictly below the maximum; a setter that would break this returns false
// and changes nothing.
TEST(gauge, minimum_rules) {
    ui_core::gauge_model gauge;
    gauge.set_max_value(10);
    EXPECT_FALSE(gauge.set_min_value(10));  // at the maximum: ignored
    EXPECT_EQ(gauge.min_value(), 0);
    gauge.set_progress(2);
    gauge.set_min_value(5);
    EXPECT_EQ(gauge.progress(), 5);  // pulled up into the range
    EXPECT_FALSE(gauge.set_max_value(5));  // at the minimum: ignored
    EXPECT_EQ(gauge.max_value(), 10);
}

TEST(gauge, a_repaint_only_for_a_new_whole_percentage) {
    ui_core::gauge_model gauge;
    gauge.set_max_value(1000);
    int repaints = 0;
    // Progress starts at 0, so i = 0 changes nothing. The percentage then moves at 10, 20 and so
    // on up to 1000, which makes 100 repaints.
    for (int i = 0; i <= 1000; ++i) repaints += gauge.set_progress(i) ? 1 : 0;
    EXPECT_EQ(repaints, 100);
    EXPECT_FALSE(gauge.set_max_value(0));
    EXPECT_TRUE(gauge.set_max_value(2000));  // 1000 of 2000: 50 %
    EXPECT_EQ(gauge.percent_done(), 50);
}

}  // namespace
