// Gauge drawing; the range rules are the core's.
#include "ui/qt/TCGauge.h"

#include <QPainter>

// Passes each new value to the model and repaints only when the model reports a change, so
// repeated or ignored values cost nothing. Painting draws the bar first and then the percentage
// twice, in black and in white.
TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {}

void TCGauge::setMinValue(int value) {
    if (model_.set_min_value(value)) changed();
}

void TCGauge::setMaxValue(int value) {
    if (model_.set_max_value(value)) changed();
}

void TCGauge::setProgress(int value) {
    if (model_.set_progress(value)) changed();
}

void TCGauge::changed() {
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

    // Multiplies before dividing to keep the integer precision: 198 pixels at 50 percent give 99.
    const int barWidth = inner.width() * model_.percent_done() / 100;
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    painter.fillRect(bar, Qt::black);

    // The text is black on white and white on the bar.
    const QString text = QString::number(model_.percent_done()) + QLatin1Char('%');
    painter.setFont(font());
    painter.setClipRect(inner);
    painter.drawText(inner, Qt::AlignCenter, text);
    // Clipping the second pass to the bar turns only the covered part of the digits white.
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text);
}
