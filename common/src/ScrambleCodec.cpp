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

// Writes `bytes` over the file from its start and cuts off whatever of an older content lies
// beyond them. The file is not emptied first: a file system that flushes a file truncated and
// rewritten when it is closed (ext4) would stall on every copy made over an older one. A write
// that fails leaves exactly the bytes written before it.
void overwrite(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(done));
            throwSystemError(ErrorKind::WriteFailed, path, error);
        }
        done += put;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
    if (qint64(st.st_size) > qint64(bytes.size()) && ::ftruncate(fd, off_t(bytes.size())) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
}

QByteArray readSource(int fd, const QString &path, qint64 *size)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    if (S_ISDIR(st.st_mode))
        throw LabError(ErrorKind::PathFileAccess, path);
    // A pipe may wait for a writer and a device may never end: only a regular file is read.
    if (!S_ISREG(st.st_mode))
        throw LabError(ErrorKind::OpenFailed, path, QStringLiteral("not a regular file"));
    *size = qint64(st.st_size);
    if (*size > Int16Max)
        throw LabError(ErrorKind::Overflow, path,
                       QStringLiteral("%1 bytes, at most %2").arg(*size).arg(ScrambleLimit));
    QByteArray bytes(qsizetype(*size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        if (n == 0)
            throw LabError(ErrorKind::InputPastEnd, path);
        got += n;
    }
    return bytes;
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

QByteArray ScrambleCopy(const QString &sourcePath, const QString &targetPath, bool dropSpaces,
                        quint8 key)
{
    // Neither open waits: a pipe under either name must not hold the tool.
    Fd source(openOrThrow(sourcePath, O_RDONLY | O_CREAT | O_NONBLOCK));
    Fd target(openOrThrow(targetPath, O_WRONLY | O_CREAT | O_NONBLOCK));

    qint64 size = 0;
    QByteArray out;
    try {
        out = readSource(source.get(), sourcePath, &size);
    } catch (const LabError &) {
        // The target has been emptied before the source is read.
        overwrite(target.get(), {}, targetPath);
        throw;
    }
    if (dropSpaces)
        out.removeIf([](char c) { return c == ' '; });
    for (char &c : out)
        c = char(ScrambleByte(quint8(c), key));
    overwrite(target.get(), out, targetPath);
    if (::close(target.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, targetPath, errno);

    // The 16-bit counter cannot step past the last byte of a 32767-byte file.
    if (size == Int16Max)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(size).arg(ScrambleLimit));
    return out;
}

namespace {

// Fails as an open for writing (with O_CREAT) of `path` would, without opening it.
void checkWritable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwSystemError(ErrorKind::OpenFailed, path, EISDIR);
        if (::access(name.constData(), W_OK) != 0)
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        return;
    }
    if (errno != ENOENT)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : name.left(qMax<qsizetype>(slash, 1));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
}

} // namespace

QByteArray ScrambleCopyDryRun(const QString &sourcePath, const QString &targetPath, bool dropSpaces,
                              quint8 key)
{
    const int fd =
        ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
        throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
    if (fd < 0) {
        // ScrambleCopy would create the source empty in the same folder as the target.
        checkWritable(sourcePath);
    }
    Fd source(fd);
    // Opened with O_CREAT, as ScrambleCopy opens it, a folder fails at once.
    if (struct stat st{}; fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throwSystemError(ErrorKind::OpenFailed, sourcePath, EISDIR);
    checkWritable(targetPath);

    qint64 size = 0;
    QByteArray out = fd < 0 ? QByteArray() : readSource(source.get(), sourcePath, &size);
    if (dropSpaces)
        out.removeIf([](char c) { return c == ' '; });
    for (char &c : out)
        c = char(ScrambleByte(quint8(c), key));
    if (size == Int16Max)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(size).arg(ScrambleLimit));
    return out;
}

} // namespace lab
