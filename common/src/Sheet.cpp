#include "Sheet.h"

#include "AnsiText.h"
#include "LabError.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace lab {

namespace {
constexpr qsizetype FlushThreshold = 64 * 1024;
}

QString NumberCell(qint64 value)
{
    // Made in one piece, right to left: a sheet writes several of these in every row.
    char text[24]; // the sign, at most 20 digits, the space
    char *const end = text + sizeof text;
    char *p = end;
    *--p = ' ';
    // Negated unsigned: the smallest qint64 has no positive counterpart of its own type.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    *--p = value < 0 ? '-' : ' ';
    return QString::fromLatin1(p, end - p);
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
    const QString digits =
        std::isfinite(value) ? plainDigits(std::fabs(value)) : QString::number(std::fabs(value));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

SheetWriter::SheetWriter(const QString &path) : m_path(path)
{
    // Without waiting, and only over a regular file: a pipe or device under the sheet's name
    // would hold the run or swallow the sheet, and a link would have it written elsewhere.
    FileHandle fd(::open(nameBytes(path).constData(),
                         O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.isOpen()) {
        const int err = errno;
        if (err == ENXIO) // a pipe that no one reads
            throwNotRegularFile(path, S_IFIFO);
        if (err == EISDIR)
            throwNotRegularFile(path, S_IFDIR);
        throwSystemError(ErrorKind::OpenFailed, path, err);
    }
    regularFileSize(fd.get(), path);
    if (::ftruncate(fd.get(), 0) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    m_file = std::move(fd);
    m_encode = true;
}

SheetWriter::SheetWriter() = default;

SheetWriter::SheetWriter(InMemory) : m_encode(true) {}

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
    if (m_encode)
        m_buffer.append('\t');
}

void SheetWriter::write(const QString &text)
{
    if (m_listener)
        m_listener->cell(text);
    if (!m_encode)
        return;
    appendAnsi(m_buffer, text);
    if (m_file.isOpen() && m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::writeBytes(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::endRow()
{
    if (m_listener)
        m_listener->endRow();
    if (!m_encode)
        return;
    m_buffer.append("\r\n", 2);
    if (m_file.isOpen() && m_buffer.size() >= FlushThreshold)
        flush();
}

void SheetWriter::flush()
{
    if (!m_file.isOpen()) {
        if (!m_encode)
            m_buffer.clear(); // a sheet that writes nowhere, or one already closed
        return;
    }
    if (m_buffer.isEmpty())
        return;
    const QByteArray pending = std::exchange(m_buffer, {});
    writeAll(m_file.get(), pending, m_path);
}

void SheetWriter::close()
{
    if (!m_file.isOpen())
        return;
    flush();
    m_encode = false;
    if (::close(m_file.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, m_path, errno);
}

} // namespace lab
