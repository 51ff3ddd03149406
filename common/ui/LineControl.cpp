/*
 * Places a widget over a line's bounding box and paints the line inside it. Both constructors end
 * in the one that takes parent pixels, which sets the position paintEvent subtracts again. Slanted
 * lines and whole scales go through the pen; straight lines at a fractional scale are filled as a
 * rectangle of device pixels.
 */
#include "LineControl.h"

#include "FormUi.h"
#include "WholePixelStyle.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace lab {

LineControl::LineControl(QWidget *parent, const QString &name, int x1, int y1, int x2, int y2,
                         int width, QColor color)
    : LineControl(parent, name, QLine(formPoint(x1, y1), formPoint(x2, y2)), width, color)
{
}

LineControl::LineControl(QWidget *parent, const QString &name, QLine pixels, int width,
                         QColor color)
    : QWidget(parent), m_line(pixels), m_width(width), m_color(color)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Half the width rounded up, plus one spare pixel on each side: width 3 gives 3.
    const int pad = (width + 1) / 2 + 1;
    setGeometry(QRect(m_line.p1(), m_line.p2()).normalized().adjusted(-pad, -pad, pad, pad));
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QLine line = m_line.translated(-pos());
    const QTransform toDevice = painter.deviceTransform();
    const bool straight = line.dx() == 0 || line.dy() == 0;
    if (!straight || isWholeTransform(toDevice)) {
        painter.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line);
        return;
    }
    // At a fractional scale a thin line would fall between device pixels and neighbouring
    // lines would overlap: it fills the device pixels its band of logical pixels owns.
    const int before = (m_width - 1) / 2;
    // Both end points belong to the band: y 5 to 20 is 16 pixels long, and width 3 at x 10 covers
    // 9 to 11.
    const QRect band = line.dx() == 0
                           ? QRect(QPoint(line.x1() - before, std::min(line.y1(), line.y2())),
                                   QSize(m_width, std::abs(line.dy()) + 1))
                           : QRect(QPoint(std::min(line.x1(), line.x2()), line.y1() - before),
                                   QSize(std::abs(line.dx()) + 1, m_width));
    QRect device = deviceRect(toDevice, QRectF(band));
    // Below a scale of 1 the band can round to nothing.
    if (device.width() < 1)
        device.setWidth(1);
    if (device.height() < 1)
        device.setHeight(1);
    paintInDevicePixels(&painter, [&] { painter.fillRect(device, m_color); });
}

} // namespace lab
