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

QString NumberCell(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return NumberCell(qint64(value));
    QString digits = QString::number(std::fabs(value), 'g', 15);
    if (digits.contains(QLatin1Char('e')) && std::fabs(value) >= 1e-5 && std::fabs(value) < 1e15)
        digits = QString::number(std::fabs(value), 'f',
                                 15 - 1 - int(std::floor(std::log10(std::fabs(value)))));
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
    m_buffer.append(toAnsi(text));
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::endRow()
{
    m_buffer.append("\r\n", 2);
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::flush()
{
    if (!m_file.isOpen())
        return;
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
