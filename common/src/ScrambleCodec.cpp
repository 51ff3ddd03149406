#include "ScrambleCodec.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Settings.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

constexpr qint64 Int16Max = 32767;

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

int openOrThrow(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    return fd;
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(ErrorKind::WriteFailed, path, errno);
        }
        done += put;
    }
}

} // namespace

quint8 LoadScrambleKey(const QString &folder)
{
    const QString path = joinPath(folder, QString::fromLatin1(ScrambleSettingFile));
    const std::optional<QString> value = readSetting(path, QString::fromLatin1(ScrambleKeyEntry));
    if (!value)
        return BuiltInScrambleKey;
    const QByteArray bytes = toAnsi(*value);
    if (bytes.size() != 1)
        throw LabError(ErrorKind::InvalidArgument, path,
                       QStringLiteral("ScrambleKey must be one single-byte character"));
    return quint8(bytes[0]);
}

void ScrambleCopy(const QString &sourcePath, const QString &targetPath, bool dropSpaces, quint8 key)
{
    Fd source(openOrThrow(sourcePath, O_RDONLY | O_CREAT));
    Fd target(openOrThrow(targetPath, O_WRONLY | O_CREAT | O_TRUNC));

    struct stat st
    {
    };
    if (::fstat(source.get(), &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
    if (S_ISDIR(st.st_mode))
        throw LabError(ErrorKind::PathFileAccess, sourcePath);
    if (qint64(st.st_size) > Int16Max)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(st.st_size).arg(ScrambleLimit));

    QByteArray plain(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < plain.size()) {
        const ssize_t n = ::read(source.get(), plain.data() + got, size_t(plain.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
        if (n == 0)
            throw LabError(ErrorKind::InputPastEnd, sourcePath);
        got += n;
    }

    QByteArray out;
    out.reserve(plain.size());
    for (const char c : std::as_const(plain)) {
        if (dropSpaces && c == ' ')
            continue;
        out.append(char(ScrambleByte(quint8(c), key)));
    }
    writeAll(target.get(), out, targetPath);
    if (::close(target.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, targetPath, errno);

    // The 16-bit counter cannot step past the last byte of a 32767-byte file.
    if (qint64(st.st_size) == Int16Max)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(st.st_size).arg(ScrambleLimit));
}

} // namespace lab
