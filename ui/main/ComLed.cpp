/*
 * Draws a 16-pixel round lamp with a radial gradient, red when lit and grey otherwise; SetLit
 * changes the state and schedules the repaint.
 */
#include "ui/main/ComLed.h"

#include <QPainter>
#include <QRadialGradient>

TComLed::TComLed(QWidget* a_Parent) : QWidget(a_Parent) {
    setFixedSize(sizeHint());
    // The corners outside the circle are left unpainted, so the parent shows through them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TComLed::SetLit(bool a_Value) {
    if (f_IsLit == a_Value) {
        return;
    }
    f_IsLit = a_Value;
    update();
}

void TComLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset keeps the antialiased 1-pixel outline inside the widget: 16 pixels leave
    // a 13-pixel circle.
    const QRectF rect = QRectF(this->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor centre = f_IsLit ? QColor(255, 110, 110) : QColor(225, 225, 225);
    const QColor edge = f_IsLit ? QColor(200, 0, 0) : QColor(140, 140, 140);
    QRadialGradient gradient(rect.center() - QPointF(2, 2), rect.width() / 2);
    gradient.setColorAt(0, centre);
    gradient.setColorAt(1, edge);
    painter.setBrush(gradient);
    painter.setPen(QPen(f_IsLit ? QColor(120, 0, 0) : QColor(100, 100, 100), 1));
    painter.drawEllipse(rect);
}
