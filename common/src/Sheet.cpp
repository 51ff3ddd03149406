#include "Sheet.h"

#include "AnsiText.h"
#include "LabError.h"

#include <QFileInfo>

#include <cmath>

namespace lab {

namespace {
constexpr qsizetype FlushThreshold = 64 * 1024;
}

QString NumberCell(qint64 value)
{
    if (value < 0)
        return QLatin1Char('-') + QString::number(-value) + QLatin1Char(' ');
    return QLatin1Char(' ') + QString::number(value) + QLatin1Char(' ');
}

namespace {

// A magnitude rounded to 15 significant digits and written out in plain decimal digits: no
// exponent, no trailing zeros after the point, no point for a whole number.
QString plainDigits(double magnitude)
{
    const QString scientific = QString::number(magnitude, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = QStringView(scientific).sliced(e + 1).toInt();
    QString digits = scientific.left(e).remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const qsizetype whole = exponent + 1; // digits before the point
    if (whole <= 0)
        return QStringLiteral("0.") + QString(-whole, QLatin1Char('0')) + digits;
    if (whole >= digits.size())
        return digits + QString(whole - digits.size(), QLatin1Char('0'));
    return digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
}

} // namespace

QString NumberCell(double value)
{
    if (value == 0)
        return NumberCell(qint64(0));
    const QString digits = std::isfinite(value) ? plainDigits(std::fabs(value))
                                                : QString::number(std::fabs(value));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

SheetWriter::SheetWriter(const QString &path) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
            throw LabError(ErrorKind::PathNotFound, path);
        throw LabError(ErrorKind::OpenFailed, path, m_file.errorString());
    }
}

SheetWriter::SheetWriter() = default;

SheetWriter::~SheetWriter()
{
    try {
        close();
    } catch (...) {
        // Only reached while another failure unwinds; that one is reported.
    }
}

void SheetWriter::cell(const QString &text)
{
    write(text);
    m_buffer.append('\t');
}

void SheetWriter::write(const QString &text)
{
    if (m_listener)
        m_listener->cell(text);
    m_buffer.append(toAnsi(text));
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::endRow()
{
    if (m_listener)
        m_listener->endRow();
    m_buffer.append("\r\n", 2);
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::flush()
{
    if (!m_file.isOpen()) {
        m_buffer.clear(); // a sheet that writes nowhere, or one already closed
        return;
    }
    if (!m_buffer.isEmpty()) {
        const QByteArray pending = std::exchange(m_buffer, {});
        if (m_file.write(pending) != pending.size())
            throw LabError(ErrorKind::WriteFailed, m_path, m_file.errorString());
    }
    if (!m_file.flush())
        throw LabError(ErrorKind::WriteFailed, m_path, m_file.errorString());
}

void SheetWriter::close()
{
    if (!m_file.isOpen())
        return;
    flush();
    m_file.close();
}

} // namespace lab
