#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace lab::server::web {

// A QR code's modules, row by row; true is dark. Empty when the text could not be encoded.
struct QrMatrix
{
    int size = 0;
    QList<bool> modules;

    bool dark(int x, int y) const { return modules.at(qsizetype(y) * size + x); }
};

// The QR code of `text` (byte mode, error correction level M), by libqrencode.
QrMatrix qrEncode(const QByteArray &text);

// The code drawn black on white, `scale` pixels a module, with the quiet zone of four modules
// that readers need around it.
QImage qrImage(const QrMatrix &matrix, int scale);

} // namespace lab::server::web
