#include "WholePixelStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace lab {

namespace {

bool isWhole(qreal value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

bool isFrame(QStyle::PrimitiveElement element)
{
    return element == QStyle::PE_Frame || element == QStyle::PE_FrameLineEdit;
}

} // namespace

QRect deviceRect(const QTransform &toDevice, const QRectF &rect)
{
    const QRectF device = toDevice.mapRect(rect);
    // The toolkit rounds a widget's position and size apart, or its two edges; the smaller end
    // of the two keeps the last pixel inside the widget's clip, and a child widget that
    // reaches up to the frame ends at least a pixel before it.
    const int left = int(std::lround(device.left()));
    const int top = int(std::lround(device.top()));
    const int right =
        std::min(left + int(std::lround(device.width())), int(std::lround(device.right())));
    const int bottom =
        std::min(top + int(std::lround(device.height())), int(std::lround(device.bottom())));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void paintInDevicePixels(QPainter *painter, const std::function<void()> &paint)
{
    painter->save();
    // What remains after a reset is the device's own scale; undone, a unit is a device pixel.
    painter->resetTransform();
    painter->setWorldTransform(painter->deviceTransform().inverted());
    paint();
    painter->restore();
}

bool isWholeTransform(const QTransform &toDevice)
{
    return toDevice.type() <= QTransform::TxScale && isWhole(toDevice.m11()) &&
           isWhole(toDevice.m22()) && isWhole(toDevice.dx()) && isWhole(toDevice.dy());
}

void WholePixelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const QTransform toDevice = painter->deviceTransform();
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (!isFrame(element) || !frame || toDevice.type() > QTransform::TxScale ||
        isWholeTransform(toDevice)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect whole = deviceRect(toDevice, QRectF(option->rect));
    if (whole.isEmpty())
        return;
    QImage buffer(whole.size(), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    {
        QPainter bufferPainter(&buffer);
        bufferPainter.setRenderHints(painter->renderHints());
        QStyleOptionFrame unscaled(*frame);
        unscaled.rect = QRect(QPoint(0, 0), whole.size());
        QProxyStyle::drawPrimitive(element, &unscaled, &bufferPainter, widget);
    }
    paintInDevicePixels(painter, [&] { painter->drawImage(whole.topLeft(), buffer); });
}

void useWholePixelStyle()
{
    QStyle *current = QApplication::style();
    if (!current || qobject_cast<WholePixelStyle *>(current))
        return;
    QApplication::setStyle(new WholePixelStyle(QStyleFactory::create(current->name())));
}

} // namespace lab
