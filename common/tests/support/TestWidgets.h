#pragma once

// What the suite's window tests share.

#include <QImage>
#include <QLine>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cmath>
#include <functional>

namespace labtest {

// A button as the user sees it: its caption and whether it takes a press.
struct ButtonState
{
    QString caption;
    bool enabled;
    bool operator==(const ButtonState &) const = default;
};

inline ButtonState stateOf(const QPushButton *b)
{
    return {b->text(), b->isEnabled()};
}

// A line of `image` (device pixels) near the logical column or row `at`, from `from` to `to`,
// on which every pixel passes `shows`: a line a few device pixels thick or thin counts.
inline bool lineShown(const QImage &image, qreal ratio, bool vertical, int at, int from, int to,
                      const std::function<bool(int grey)> &shows)
{
    const int centre = int(std::floor(at * ratio));
    const int first = int(std::ceil(from * ratio)), last = int(std::floor(to * ratio));
    for (int offset = -1; offset <= int(std::ceil(ratio)); ++offset) {
        bool whole = true;
        for (int along = first; along <= last && whole; ++along) {
            const QPoint p =
                vertical ? QPoint(centre + offset, along) : QPoint(along, centre + offset);
            whole = image.valid(p) && shows(qGray(image.pixel(p)));
        }
        if (whole)
            return true;
    }
    return false;
}

// The edges of `widget`'s frame that do not show whole in `image`, the window's grab:
// "left", "top", "right", "bottom". A frame line is darker than the widget's and the window's
// grey backgrounds.
inline QStringList brokenFrameEdges(const QImage &image, qreal ratio, const QWidget *window,
                                    const QWidget *widget)
{
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const auto dark = [](int grey) { return grey < 205; };
    // The ends of each edge are left out: styles round or blend the corners.
    const int x1 = r.left() + 3, x2 = r.right() - 3, y1 = r.top() + 3, y2 = r.bottom() - 3;
    QStringList broken;
    if (!lineShown(image, ratio, true, r.left(), y1, y2, dark))
        broken.append(QStringLiteral("left"));
    if (!lineShown(image, ratio, false, r.top(), x1, x2, dark))
        broken.append(QStringLiteral("top"));
    if (!lineShown(image, ratio, true, r.right(), y1, y2, dark))
        broken.append(QStringLiteral("right"));
    if (!lineShown(image, ratio, false, r.bottom(), x1, x2, dark))
        broken.append(QStringLiteral("bottom"));
    return broken;
}

} // namespace labtest
