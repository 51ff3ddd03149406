#pragma once

#include <QProxyStyle>

#include <functional>

namespace lab {

// The application's style, with the frames of list and text boxes drawn on whole device
// pixels. At a fractional device pixel ratio (a desktop at 125 %, 150 % or 175 %: Xft.dpi 120,
// 144 or 168, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) a 1-pixel frame line falls between
// device pixels and the widget's clip drops it; here the frame is drawn at the scale of 1 into
// the device pixels the widget wholly covers. At whole ratios nothing changes.
class WholePixelStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// The device pixels that a rectangle of a widget's logical pixels wholly owns under `toDevice`:
// inside the widget's clip however the toolkit rounds it.
QRect deviceRect(const QTransform &toDevice, const QRectF &rect);
// Whether `toDevice` puts logical pixels on whole device pixels.
bool isWholeTransform(const QTransform &toDevice);
// Runs `paint` with the painter's units set to device pixels.
void paintInDevicePixels(QPainter *painter, const std::function<void()> &paint);

// Puts WholePixelStyle around the application's style, once.
void useWholePixelStyle();

} // namespace lab
