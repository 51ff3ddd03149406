#include "LineControl.h"

#include "FormUi.h"

#include <QPainter>

namespace lab {

LineControl::LineControl(QWidget *parent, const QString &name, int x1, int y1, int x2, int y2,
                         int width, QColor color)
    : QWidget(parent), m_line(formPoint(x1, y1), formPoint(x2, y2)), m_width(width), m_color(color)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int pad = (width + 1) / 2 + 1;
    setGeometry(QRect(m_line.p1(), m_line.p2()).normalized().adjusted(-pad, -pad, pad, pad));
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(m_line.translated(-pos()));
}

} // namespace lab
