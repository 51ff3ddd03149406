#include "AnsiText.h"

#include "LabError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

#ifdef Q_OS_WIN
QStringDecoder makeDecoder()
{
    return QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}
QStringEncoder makeEncoder()
{
    return QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}
#else
QStringDecoder makeDecoder()
{
    return QStringDecoder("GBK", QStringConverter::Flag::Stateless);
}
QStringEncoder makeEncoder()
{
    return QStringEncoder("GBK", QStringConverter::Flag::Stateless);
}
#endif

// Opening a converter costs more than converting a short cell, so each thread keeps one of
// each; the state is reset before every use, so no call sees another's partial input.
QStringEncoder &encoder()
{
    thread_local QStringEncoder cached = makeEncoder();
    if (!cached.isValid())
        throw LabError(ErrorKind::InvalidArgument,
                       QStringLiteral("ANSI code page (GBK) converter"));
    cached.resetState();
    return cached;
}

QStringDecoder &decoder()
{
    thread_local QStringDecoder cached = makeDecoder();
    if (!cached.isValid())
        throw LabError(ErrorKind::InvalidArgument,
                       QStringLiteral("ANSI code page (GBK) converter"));
    cached.resetState();
    return cached;
}

} // namespace

QByteArray toAnsi(QStringView text)
{
    return encoder().encode(text);
}

QString fromAnsi(QByteArrayView bytes)
{
#ifndef Q_OS_WIN
    // The converter holds back a lead byte that ends the input, waiting for its trail byte;
    // a cut-off character shows as U+FFFD instead of vanishing.
    qsizetype i = 0;
    while (i < bytes.size())
        i += isAnsiLeadByte(bytes[i]) ? 2 : 1;
    if (i > bytes.size())
        return decoder().decode(bytes.first(bytes.size() - 1)) + QChar(QChar::ReplacementCharacter);
#endif
    return decoder().decode(bytes);
}

bool isAnsiLeadByte(char byte)
{
    return quint8(byte) >= 0x81 && quint8(byte) <= 0xfe;
}

QString trimSpaces(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.sliced(first, last - first).toString();
}

QString leftChars(QStringView text, qsizetype count, const QString &item)
{
    if (count < 0)
        throw LabError(ErrorKind::InvalidArgument, item);
    return text.first(std::min(count, text.size())).toString();
}

QString midChars(QStringView text, qsizetype start, qsizetype count, const QString &item)
{
    if (start < 1 || count < 0)
        throw LabError(ErrorKind::InvalidArgument, item);
    if (start > text.size())
        return {};
    return text.sliced(start - 1, std::min(count, text.size() - (start - 1))).toString();
}

QString midChars(QStringView text, qsizetype start, const QString &item)
{
    return midChars(text, start, text.size(), item);
}

qsizetype readFileInto(QByteArray &buffer, const QString &path, int folderFd, const QString &name)
{
    // Without waiting: a pipe under a file's name must not hold the run.
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const int fd = folderFd >= 0 ? ::openat(folderFd, QFile::encodeName(name).constData(), Flags)
                                 : ::open(QFile::encodeName(path).constData(), Flags);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throwSystemError(ErrorKind::OpenFailed, path, err);
    }
    // Only a regular file is read: a pipe may wait for a writer, a device may never end.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw LabError(ErrorKind::OpenFailed, path, QStringLiteral("not a regular file"));
    }
    // One byte more than the file holds, so that its end shows as a read of 0 without growing.
    const qsizetype room = qsizetype(std::max<off_t>(st.st_size, 0)) + 1;
    if (buffer.size() < room)
        buffer.resize(room);
    qsizetype done = 0;
    for (;;) {
        if (done == buffer.size())
            buffer.resize(buffer.size() * 2); // the file has grown since fstat
        const ssize_t got = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throwSystemError(ErrorKind::OpenFailed, path, err);
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    return done;
}

QByteArray readWholeFile(const QString &path)
{
    QByteArray bytes;
    bytes.truncate(readFileInto(bytes, path));
    return bytes;
}

AnsiLineReader::AnsiLineReader(const QString &path) : m_path(path), m_bytes(readWholeFile(path)) {}

AnsiLineReader::AnsiLineReader(const QString &path, const QByteArray &bytes)
    : m_path(path), m_bytes(bytes)
{
}

void AnsiLineReader::skipLines(int count)
{
    for (int i = 0; i < count; ++i)
        readLineBytes();
}

QByteArray AnsiLineReader::readLineBytes()
{
    if (atEnd())
        throw LabError(ErrorKind::InputPastEnd, m_path);
    qsizetype end = m_bytes.indexOf('\r', m_pos);
    if (end < 0)
        end = m_bytes.size();
    QByteArray line = m_bytes.mid(m_pos, end - m_pos);
    m_pos = end + 1;
    if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
        ++m_pos;
    return line;
}

QString AnsiLineReader::readLine()
{
    return fromAnsi(readLineBytes());
}

} // namespace lab
