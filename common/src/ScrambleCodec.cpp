#include "ScrambleCodec.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Settings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

constexpr qint64 Int16Max = 32767;

int openOrThrow(const QString &path, int flags)
{
    const int fd = ::open(nameBytes(path).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    return fd;
}

// Writes `bytes` over the file from its start and cuts off whatever of an older content lies
// beyond them. The file is not emptied first: a file system that flushes a file truncated and
// rewritten when it is closed (ext4) would stall on every copy made over an older one. A write
// that fails leaves exactly the bytes written before it. `fd` is freshly opened (at its
// start) and held `oldSize` bytes.
void overwrite(int fd, const QByteArray &bytes, const QString &path, qint64 oldSize)
{
    try {
        writeAll(fd, bytes, path);
    } catch (const LabError &) {
        const off_t done = ::lseek(fd, 0, SEEK_CUR);
        [[maybe_unused]] const int cut = ::ftruncate(fd, done < 0 ? 0 : done);
        throw;
    }
    if (oldSize > qint64(bytes.size()) && ::ftruncate(fd, off_t(bytes.size())) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
}

// `known`: what a status call on `fd` already told, if one was made.
QByteArray readSource(int fd, const QString &path, qint64 *size, const struct stat *known = nullptr)
{
    struct stat st
    {
    };
    if (known)
        st = *known;
    else if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    // A pipe may wait for a writer and a device may never end: only a regular file is read.
    if (!S_ISREG(st.st_mode))
        throwNotRegularFile(path, st.st_mode);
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
    // Found first, so that a failure names the file as it is spelt on disk.
    const QString path =
        findSettingFile(joinPath(folder, QString::fromLatin1(ScrambleSettingFile)));
    const std::optional<QString> value = readSetting(path, QString::fromLatin1(ScrambleKeyEntry));
    if (!value)
        return BuiltInScrambleKey;
    const QByteArray bytes = toAnsi(*value);
    if (bytes.size() != 1)
        throw LabError(ErrorKind::InvalidArgument, path,
                       QStringLiteral("ScrambleKey must be one single-byte character"));
    return quint8(bytes[0]);
}

QByteArray readScrambleSource(const QString &sourcePath, bool createMissing, bool followLinks)
{
    // The open does not wait: a pipe under the name must not hold the tool.
    FileHandle source(openOrThrow(sourcePath, O_RDONLY | O_NONBLOCK |
                                                  (createMissing ? O_CREAT : 0) |
                                                  (followLinks ? 0 : O_NOFOLLOW)));
    qint64 size = 0;
    return readSource(source.get(), sourcePath, &size);
}

QByteArray scrambled(QByteArray bytes, bool dropSpaces, quint8 key)
{
    if (dropSpaces)
        bytes.removeIf([](char c) { return c == ' '; });
    for (char &c : bytes)
        c = char(ScrambleByte(quint8(c), key));
    return bytes;
}

void checkScrambledLength(const QString &sourcePath, qsizetype length)
{
    // The 16-bit counter cannot step past the last byte of a 32767-byte file.
    if (length == Int16Max)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(length).arg(ScrambleLimit));
}

namespace {

// The status of an opened copy target, which must be a regular file.
struct stat targetStatus(int target, const QString &targetPath)
{
    struct stat st
    {
    };
    if (::fstat(target, &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, targetPath, errno);
    if (!S_ISREG(st.st_mode))
        throwNotRegularFile(targetPath, st.st_mode);
    return st;
}

// The copy between two open files: the target is emptied when the source cannot be read.
QByteArray copyScrambled(FileHandle source, const QString &sourcePath, FileHandle target,
                         const QString &targetPath, bool dropSpaces, quint8 key,
                         const struct stat *sourceStatus = nullptr)
{
    const struct stat st = targetStatus(target.get(), targetPath);

    qint64 size = 0;
    QByteArray out;
    try {
        out = readSource(source.get(), sourcePath, &size, sourceStatus);
    } catch (const LabError &) {
        // The target has been emptied before the source is read.
        overwrite(target.get(), {}, targetPath, qint64(st.st_size));
        throw;
    }
    out = scrambled(std::move(out), dropSpaces, key);
    overwrite(target.get(), out, targetPath, qint64(st.st_size));
    if (::close(target.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, targetPath, errno);
    checkScrambledLength(sourcePath, qsizetype(size));
    return out;
}

} // namespace

QByteArray ScrambleCopy(const QString &sourcePath, const QString &targetPath, bool dropSpaces,
                        quint8 key, bool followLinks)
{
    // Neither open waits: a pipe under either name must not hold the tool.
    const int noFollow = followLinks ? 0 : O_NOFOLLOW;
    FileHandle source(openOrThrow(sourcePath, O_RDONLY | O_CREAT | O_NONBLOCK | noFollow));
    FileHandle target(openOrThrow(targetPath, O_WRONLY | O_CREAT | O_NONBLOCK | noFollow));
    return copyScrambled(std::move(source), sourcePath, std::move(target), targetPath, dropSpaces,
                         key);
}

QByteArray ScrambleCopyIn(const FolderRef &folder, const QString &sourceName,
                          const QString &targetName, quint8 key)
{
    QString spelt;
    FileHandle source(
        openIn(folder, sourceName, O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW, true, &spelt));
    const QString sourcePath = folder.pathOf(spelt);
    if (!source.isOpen())
        throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
    // As the opening to create it would: a folder under the name fails before the target opens.
    struct stat st
    {
    };
    if (::fstat(source.get(), &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
    if (S_ISDIR(st.st_mode))
        throwNotRegularFile(sourcePath, st.st_mode);
    const QString targetPath = folder.pathOf(targetName);
    FileHandle target(
        openIn(folder, targetName, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW, false));
    if (!target.isOpen())
        throwSystemError(ErrorKind::OpenFailed, targetPath, errno);
    return copyScrambled(std::move(source), sourcePath, std::move(target), targetPath, false, key,
                         &st);
}

void WritePlainCopyIn(const FolderRef &folder, const QString &targetName, const QByteArray &plain)
{
    const QString targetPath = folder.pathOf(targetName);
    FileHandle target(
        openIn(folder, targetName, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW, false));
    if (!target.isOpen())
        throwSystemError(ErrorKind::OpenFailed, targetPath, errno);
    const struct stat st = targetStatus(target.get(), targetPath);
    overwrite(target.get(), plain, targetPath, qint64(st.st_size));
    if (::close(target.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, targetPath, errno);
}

namespace {

// Fails as opening `name` inside `folder` with O_WRONLY | O_CREAT | O_NOFOLLOW would, without
// opening or creating it.
void checkWritableIn(const FolderRef &folder, const QString &name, const QString &path)
{
    const QByteArray bytes = nameBytes(name);
    struct stat st
    {
    };
    if (::fstatat(folder.fd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throwSystemError(ErrorKind::OpenFailed, path, ELOOP);
        // A pipe too: nobody reads it during a dry run.
        if (!S_ISREG(st.st_mode))
            throwNotRegularFile(path, st.st_mode);
        if (::faccessat(folder.fd, bytes.constData(), W_OK, 0) != 0)
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        return;
    }
    if (errno != ENOENT)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    if (::faccessat(folder.fd, ".", W_OK | X_OK, 0) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
}

} // namespace

QByteArray ScrambleCopyInDryRun(const FolderRef &folder, const QString &sourceName,
                                const QString &targetName, quint8 key)
{
    QString spelt;
    FileHandle source(openIn(folder, sourceName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, true, &spelt));
    const QString sourcePath = folder.pathOf(spelt);
    const bool missing = !source.isOpen() && errno == ENOENT;
    if (!source.isOpen() && !missing)
        throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
    struct stat st
    {
    };
    if (missing) {
        // ScrambleCopyIn would create it empty in the folder.
        checkWritableIn(folder, spelt, sourcePath);
    } else {
        if (::fstat(source.get(), &st) != 0)
            throwSystemError(ErrorKind::OpenFailed, sourcePath, errno);
        if (S_ISDIR(st.st_mode))
            throwNotRegularFile(sourcePath, st.st_mode);
    }
    checkWritableIn(folder, targetName, folder.pathOf(targetName));
    qint64 size = 0;
    QByteArray out = missing ? QByteArray() : readSource(source.get(), sourcePath, &size, &st);
    out = scrambled(std::move(out), false, key);
    checkScrambledLength(sourcePath, qsizetype(size));
    return out;
}

} // namespace lab
