#include "FileSystem.h"

#include "AnsiText.h"
#include "LabError.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int attributesOf(const QString &name, const struct stat &st)
{
    int value = S_ISDIR(st.st_mode) ? Attr::Directory : Attr::Normal;
    if (!(st.st_mode & S_IWUSR))
        value |= Attr::ReadOnly;
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
        name != QLatin1String(".."))
        value |= Attr::Hidden;
    return value;
}

QString baseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QString joinPath(const QString &folder, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    if (folder.isEmpty())
        return rel;
    return folder.endsWith(QLatin1Char('/')) ? folder + rel : folder + QLatin1Char('/') + rel;
}

bool matchesPattern(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // "*" and "?" only: brackets and backslashes are ordinary characters in these patterns.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

namespace {

// Calls `take(name, attributes, size)` for every entry of `folder` that matches `pattern` and
// qualifies under `include`, in the order the file system returns them. Without `needInfo` a
// plain file or folder is told by the type readdir reports, without a status call; its
// read-only bit and size are then left out (a read-only file qualifies like any other).
template <typename Take>
void scanFolder(const QString &folder, const QString &pattern, int include, bool needInfo,
                Take take)
{
    DIR *dir = ::opendir(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        const bool dots =
            std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
        if (dots && !(include & Attr::Directory))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!matchesPattern(name, pattern))
            continue;
        struct stat st
        {
        };
        if (!needInfo && (entry->d_type == DT_REG || entry->d_type == DT_DIR))
            st.st_mode = entry->d_type == DT_DIR ? S_IFDIR | S_IWUSR : S_IFREG | S_IWUSR;
        else if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
            continue; // a dangling link or an entry removed meanwhile: nothing to list
        const int attrs = attributesOf(name, st);
        const int special = attrs & (Attr::Hidden | Attr::System | Attr::Directory);
        if ((special & include) != special)
            continue;
        take(name, attrs, qint64(st.st_size));
    }
    ::closedir(dir);
}

} // namespace

QList<ListedEntry> listEntriesWithInfo(const QString &folder, const QString &pattern,
                                       int include)
{
    QList<ListedEntry> entries;
    scanFolder(folder, pattern, include, true, [&](const QString &name, int attrs, qint64 size) {
        entries.append(ListedEntry{name, attrs, size});
    });
    return entries;
}

QStringList listEntries(const QString &folder, const QString &pattern, int include)
{
    QStringList names;
    scanFolder(folder, pattern, include, false,
               [&](const QString &name, int, qint64) { names.append(name); });
    return names;
}

int entryAttributes(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(native(path).constData(), &st) != 0)
        throwSystemError(ErrorKind::FileNotFound, path, errno);
    return attributesOf(baseName(path), st);
}

qint64 fileLength(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(native(path).constData(), &st) != 0)
        throwSystemError(ErrorKind::FileNotFound, path, errno);
    return qint64(st.st_size);
}

bool fileExists(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(native(path).constData(), &st) == 0;
}

void makeFolder(const QString &path)
{
    if (::mkdir(native(path).constData(), 0777) == 0)
        return;
    const int err = errno;
    if (err == EEXIST)
        throw LabError(ErrorKind::PathFileAccess, path, QStringLiteral("already exists"));
    if (err == ENOENT || err == ENOTDIR)
        throw LabError(ErrorKind::PathNotFound, path);
    throwSystemError(ErrorKind::PathFileAccess, path, err);
}

void copyFile(const QString &source, const QString &target)
{
    const QByteArray bytes = readWholeFile(source);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw LabError(ErrorKind::OpenFailed, target, out.errorString());
    if (out.write(bytes) != bytes.size())
        throw LabError(ErrorKind::WriteFailed, target, out.errorString());
    if (!out.commit())
        throw LabError(ErrorKind::WriteFailed, target, out.errorString());
}

} // namespace lab
