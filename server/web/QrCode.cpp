/*
 * Encodes text into a matrix of modules through libqrencode and paints such a matrix as an image.
 */
#include "QrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace lab::server::web {

QrMatrix qrEncode(const QByteArray &text)
{
    QrMatrix matrix;
    // Version 0 lets the library pick the smallest code that fits; the pointer frees the result on
    // both returns.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return matrix;
    matrix.size = code->width;
    matrix.modules.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit of a byte says dark; the others are the library's own marks.
    for (qsizetype i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

QImage qrImage(const QrMatrix &matrix, int scale)
{
    constexpr int QuietZone = 4;
    // A code of 21 modules at scale 5 gives (21 + 8) * 5 = 145 pixels a side.
    const int side = (matrix.size + 2 * QuietZone) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (matrix.dark(x, y))
                painter.fillRect((x + QuietZone) * scale, (y + QuietZone) * scale, scale, scale,
                                 Qt::black);
        }
    }
    return image;
}

} // namespace lab::server::web
