// The progress gauge: black bar on white, single border, whole percentage.
#pragma once

#include <QWidget>

#include "ui/core/gauge.h"

class TCGauge : public QWidget {
    Q_OBJECT
public:
    explicit TCGauge(QWidget* parent = nullptr);

    int MinValue() const { return model_.min_value(); }
    int MaxValue() const { return model_.max_value(); }
    int Progress() const { return model_.progress(); }

    // A minimum at or above the maximum is ignored.
    void setMinValue(int value);
    // A maximum of 0, or one at or below the minimum, is ignored.
    void setMaxValue(int value);
    // Kept within MinValue .. MaxValue.
    void setProgress(int value);

    // The whole percentage shown.
    int percentDone() const { return model_.percent_done(); }
    // How many repaints the gauge has asked for.
    int repaintRequests() const { return repaintRequests_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    ui_core::gauge_model model_;
    int repaintRequests_ = 0;
};
