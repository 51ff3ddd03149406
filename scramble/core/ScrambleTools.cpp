#include "ScrambleTools.h"

#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::scramble {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Makes `work` durable and gives it the permissions of `original`, then renames it over
// `original`: readers never see a missing or half-written file, whatever fails in between.
void replaceWith(const QString &work, const QString &original)
{
    struct stat st
    {
    };
    if (::stat(native(original).constData(), &st) != 0)
        throwSystemError(ErrorKind::DeleteFailed, original, errno);
    // A read-only file is not replaced, just as it could not be deleted.
    if (entryAttributes(original) & Attr::ReadOnly)
        throw LabError(ErrorKind::PathFileAccess, original, QStringLiteral("read-only"));

    const int fd = ::open(native(work).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, work, errno);
    const bool synced = ::fchmod(fd, st.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    const int syncErr = errno;
    ::close(fd);
    if (!synced)
        throwSystemError(ErrorKind::WriteFailed, work, syncErr);

    if (::rename(native(work).constData(), native(original).constData()) != 0)
        throwSystemError(ErrorKind::RenameFailed, work + QStringLiteral(" -> ") + original, errno);
}

} // namespace

void PackRoster(const QString &folder, quint8 key)
{
    ScrambleCopy(joinPath(folder, QString::fromLatin1(RosterSource)),
                 joinPath(folder, QString::fromLatin1(RosterTarget)), true, key);
}

void PackQuestions(const QString &folder, quint8 key)
{
    for (const QuestionPair &pair : QuestionPairs)
        ScrambleCopy(joinPath(folder, QString::fromLatin1(pair.source)),
                     joinPath(folder, QString::fromLatin1(pair.target)), false, key);
}

int SealTextFiles(quint8 key, const std::function<void()> &yield)
{
    const QStringList listing = listEntries(QString(), QString::fromLatin1(SealPattern));
    QStringList names;
    for (const QString &name : listing) {
        if (names.size() == SealListCapacity)
            throw LabError(ErrorKind::SubscriptOutOfRange, name,
                           QStringLiteral("more than %1 text files").arg(SealListCapacity));
        // A name that is not UTF-8 (GBK bytes from an unpacked archive) comes back with
        // replacement characters and opens no file, or another file spelt that way: sealing
        // it would create an empty file under the changed name (or seal that other file
        // twice) and leave the real one plain, so the run stops here.
        if (!fileExists(name) || names.contains(name))
            throw LabError(ErrorKind::FileNotFound, name,
                           QStringLiteral("listed, but no file opens under this name; "
                                          "is the name not UTF-8?"));
        names.append(name);
        yield();
    }
    const QString work = QString::fromLatin1(SealWorkFile);
    for (const QString &name : std::as_const(names)) {
        ScrambleCopy(name, work, false, key);
        replaceWith(work, name);
        yield();
    }
    return int(names.size());
}

void EnterSealFolder(const QString &folder, bool given)
{
    if (given && !QDir::setCurrent(folder))
        throw LabError(ErrorKind::PathNotFound, folder);
}

QString SealResultText(int count)
{
    return QStringLiteral("转换了") + QString::number(count) + QStringLiteral("个文件");
}

} // namespace lab::scramble
