// Gauge drawing and its range rules.
#include "TCGauge.h"

#include <QPainter>
#include <algorithm>

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {}

void TCGauge::setMinValue(int value) {
    if (value >= maxValue_) return;
    minValue_ = value;
    progress_ = std::max(progress_, minValue_);
    changed();
}

void TCGauge::setMaxValue(int value) {
    if (value == 0 || value <= minValue_) return;
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    changed();
}

void TCGauge::setProgress(int value) {
    progress_ = std::clamp(value, minValue_, maxValue_);
    changed();
}

int TCGauge::percentDone() const {
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * 100 / span);
}

void TCGauge::changed() {
    const int percent = percentDone();
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    ++repaintRequests_;
    update();
}

QSize TCGauge::sizeHint() const { return {100, 25}; }

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const int barWidth = inner.width() * shownPercent_ / 100;
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    painter.fillRect(bar, Qt::black);

    // The text is black on white and white on the bar.
    const QString text = QString::number(shownPercent_) + QLatin1Char('%');
    painter.setFont(font());
    painter.setClipRect(inner);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text);
}
