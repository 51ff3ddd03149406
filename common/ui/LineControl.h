#pragma once

#include <QLine>
#include <QWidget>

namespace lab {

// A line drawn on a form between two points given in form units, `width` pixels thick. The
// widget covers just the line's bounding box and lets mouse input through.
class LineControl : public QWidget
{
    Q_OBJECT
public:
    LineControl(QWidget *parent, const QString &name, int x1, int y1, int x2, int y2, int width = 1,
                QColor color = Qt::black);
    // The same between two points in the parent's pixels.
    LineControl(QWidget *parent, const QString &name, QLine pixels, int width, QColor color);

    // The line's end points in the parent's pixels.
    QLine line() const { return m_line; }
    int lineWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLine m_line;
    int m_width;
    QColor m_color;
};

} // namespace lab
