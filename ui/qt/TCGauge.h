// The progress gauge: black bar on white, single border, whole percentage.
#pragma once

#include <QWidget>

class TCGauge : public QWidget {
    Q_OBJECT
public:
    explicit TCGauge(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    int Progress() const { return progress_; }

    // A minimum at or above the maximum is ignored.
    void setMinValue(int value);
    // A maximum of 0, or one at or below the minimum, is ignored.
    void setMaxValue(int value);
    // Kept within MinValue .. MaxValue.
    void setProgress(int value);

    // The whole percentage shown.
    int percentDone() const;
    // How many repaints the gauge has asked for.
    int repaintRequests() const { return repaintRequests_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    int shownPercent_ = 0;
    int repaintRequests_ = 0;
};
