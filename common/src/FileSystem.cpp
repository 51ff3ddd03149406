#include "FileSystem.h"

#include "AnsiText.h"
#include "LabError.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib> // mkostemp
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

bool hasEscapes(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isEscape);
}

bool isAsciiBytes(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

std::atomic<qint64> g_diskRoom{-1};
std::atomic<bool> g_noUnnamedFiles{false};

} // namespace

QByteArray nameBytes(QStringView name)
{
    if (!hasEscapes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name[i]))
            continue;
        // A low surrogate right after a high one is half of a character, not an escape.
        if (i > 0 && name[i - 1].isHighSurrogate())
            continue;
        bytes += name.sliced(runStart, i - runStart).toUtf8();
        bytes += char(name[i].unicode() - EscapeBase);
        runStart = i + 1;
    }
    bytes += name.sliced(runStart).toUtf8();
    return bytes;
}

QString nameFromBytes(QByteArrayView bytes)
{
    if (isAsciiBytes(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (const char b : bytes)
        text += quint8(b) < 0x80 ? QChar(QLatin1Char(b)) : QChar(char16_t(EscapeBase + quint8(b)));
    return text;
}

namespace {

// One part of a path: UTF-8 when it is valid UTF-8, otherwise GBK.
QString shownPart(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromAnsi(bytes) : text;
}

} // namespace

QString shownName(QStringView name)
{
    if (!hasEscapes(name))
        return name.toString();
    // A "/" byte never stands inside a GBK character, so each part decodes on its own.
    QString shown;
    for (const QStringView part : name.split(QLatin1Char('/'))) {
        if (!shown.isEmpty() || part.data() != name.data())
            shown += QLatin1Char('/');
        shown += hasEscapes(part) ? shownPart(nameBytes(part)) : part.toString();
    }
    return shown;
}

QString shownItem(QStringView text)
{
    const QString shown = shownName(text);
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    if (std::none_of(shown.begin(), shown.end(), control))
        return shown;
    QString escaped;
    for (const QChar c : shown) {
        if (!control(c))
            escaped += c;
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

void FileHandle::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QByteArray native(const QString &path)
{
    return nameBytes(path.isEmpty() ? QStringLiteral(".") : path);
}

namespace {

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

namespace {

// strerror_r comes in two forms: GNU's returns the text, POSIX's fills the buffer.
[[maybe_unused]] const char *errorTextOf(int result, const char *buffer)
{
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char *errorTextOf(const char *text, const char *)
{
    return text;
}

} // namespace

QString systemErrorText(int err)
{
    char buffer[256] = {};
    return QString::fromLocal8Bit(errorTextOf(::strerror_r(err, buffer, sizeof buffer), buffer));
}

void throwNotRegularFile(const QString &path, unsigned mode)
{
    if (S_ISDIR(mode))
        throw LabError(ErrorKind::PathFileAccess, path, systemErrorText(EISDIR))
            .at(path)
            .withSystemCode(EISDIR);
    throw LabError(ErrorKind::OpenFailed, path, QStringLiteral("not a regular file"));
}

qint64 regularFileSize(int fd, const QString &path, unsigned *mode)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    // Only a regular file is read or written: a pipe may wait for a writer, a device may
    // never end.
    if (!S_ISREG(st.st_mode))
        throwNotRegularFile(path, st.st_mode);
    if (mode)
        *mode = st.st_mode & 07777;
    return qint64(st.st_size);
}

FileHandle openRegularFile(const QString &path, const OpenAt &at, qint64 *size)
{
    // Without waiting: a pipe under a file's name must not hold the run.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (at.followLinks ? 0 : O_NOFOLLOW);
    FileHandle fd(at.folderFd >= 0
                      ? openIn(FolderRef(QString(), at.folderFd), at.name, flags, at.anyCase)
                      : ::open(native(path).constData(), flags));
    if (!fd.isOpen())
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    const qint64 length = regularFileSize(fd.get(), path);
    if (size)
        *size = length;
    return fd;
}

void checkOutputFile(const QString &path)
{
    const QByteArray bytes = native(path);
    struct stat st
    {
    };
    if (::lstat(bytes.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return; // made new; a missing folder fails where it is written
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    }
    if (S_ISLNK(st.st_mode))
        throwSystemError(ErrorKind::PathFileAccess, path, ELOOP);
    if (!S_ISREG(st.st_mode))
        throwNotRegularFile(path, st.st_mode);
    // A file its user may not write is not replaced behind its back through the folder.
    if (::faccessat(AT_FDCWD, bytes.constData(), W_OK, AT_EACCESS) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
}

void refuseLinkedFolder(const QString &path)
{
    if (entryIsLink(path))
        throwSystemError(ErrorKind::PathFileAccess, path, ELOOP);
}

qsizetype readFileInto(QByteArray &buffer, const QString &path, const OpenAt &at)
{
    qint64 size = 0;
    const FileHandle fd = openRegularFile(path, at, &size);
    // One byte more than the file holds, so that its end shows as a read of 0 without growing.
    const qsizetype room = qsizetype(std::max<qint64>(size, 0)) + 1;
    if (buffer.size() < room)
        buffer.resize(room);
    qsizetype done = 0;
    for (;;) {
        if (done == buffer.size())
            buffer.resize(buffer.size() * 2); // the file has grown since it was opened
        const ssize_t got = ::read(fd.get(), buffer.data() + done, size_t(buffer.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        }
        if (got == 0)
            break;
        done += got;
        // A regular file reads short only at its end: the read that would return 0 is spared
        // once the length it had when opened is in.
        if (done < buffer.size() && done >= size)
            break;
    }
    return done;
}

QByteArray readWholeFile(const QString &path)
{
    QByteArray bytes;
    bytes.truncate(readFileInto(bytes, path));
    return bytes;
}

void simulateDiskRoom(qint64 room)
{
    g_diskRoom = room;
}

void simulateNoUnnamedFiles(bool on)
{
    g_noUnnamedFiles = on;
}

void writeAll(int fd, QByteArrayView bytes, const QString &path)
{
    qsizetype todo = bytes.size();
    // A simulated disk fills up as the writes use its room.
    qint64 room = g_diskRoom;
    while (room >= 0 && !g_diskRoom.compare_exchange_weak(room, std::max<qint64>(room - todo, 0)))
        ;
    const bool full = room >= 0 && todo > room;
    if (full)
        todo = qsizetype(room);
    qsizetype done = 0;
    while (done < todo) {
        const ssize_t put = ::write(fd, bytes.data() + done, size_t(todo - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(ErrorKind::WriteFailed, path, errno);
        }
        done += put;
    }
    if (full)
        throwSystemError(ErrorKind::WriteFailed, path, ENOSPC);
}

void writeFileInPlace(const QString &path, QByteArrayView bytes)
{
    const FileHandle fd(
        ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.isOpen())
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    writeAll(fd.get(), bytes, path);
}

namespace {

// A hidden name beside `path` for its temporary file: ".<name>.XXXXXX", six random letters.
QString temporaryName(const QString &folder, const QString &path)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix(6, QChar());
    for (QChar &c : suffix)
        c = QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return folder + QLatin1Char('.') + baseName(path) + QLatin1Char('.') + suffix;
}

// Gives the unnamed file `fd` the name `work`; false when this system cannot (no /proc and no
// right to link by descriptor), with errno set.
bool nameAnonymousFile(int fd, const QByteArray &work)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, work.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return ::linkat(fd, "", AT_FDCWD, work.constData(), AT_EMPTY_PATH) == 0;
}

// Removes the named temporary file unless the rename took it.
struct RemoveUnlessDone
{
    QByteArray name;
    bool done = false;
    ~RemoveUnlessDone()
    {
        if (!done && !name.isEmpty())
            ::unlink(name.constData());
    }
};

// Writes `bytes` to `fd`, gives it `mode` and makes it durable; failures name `path`.
void fillTemporary(int fd, QByteArrayView bytes, mode_t mode, const QString &path)
{
    // A failure names the file being replaced: the temporary one is gone by then.
    writeAll(fd, bytes, path);
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
}

// Removes what a run killed while replacing `path` left beside it: a hidden ".<name>.XXXXXX"
// regular file of six letters or digits that nobody holds locked. Each replacement holds its
// temporary file locked from its making to the rename, so one still going on is left alone.
void removeStaleTemporaries(const QString &folder, const QString &path)
{
    const QString prefix = QLatin1Char('.') + baseName(path) + QLatin1Char('.');
    const auto ours = [&](const QString &name) {
        return name.size() == prefix.size() + 6 && name.startsWith(prefix) &&
               std::all_of(name.end() - 6, name.end(), [](QChar c) {
                   return c.unicode() < 0x80 && std::isalnum(int(c.unicode()));
               });
    };
    QStringList names;
    try {
        names = listEntries(FolderRef(folder), prefix + QStringLiteral("??????"),
                            Attr::Hidden | Attr::System);
    } catch (const LabError &) {
        return; // a folder that cannot be listed fails where it is written
    }
    for (const QString &name : std::as_const(names)) {
        if (!ours(name))
            continue;
        const QByteArray bytes = native(folder + name);
        const FileHandle fd(
            ::open(bytes.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st
        {
        };
        if (fd.isOpen() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(bytes.constData());
    }
}

} // namespace

void replaceFile(const QString &path, QByteArrayView bytes)
{
    checkOutputFile(path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    struct stat old
    {
    };
    mode_t mode = 0;
    if (::stat(native(path).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // Written unnamed, so that a run killed while writing leaves no file behind; named only
    // for the rename over the target.
    RemoveUnlessDone remove;
    QString workPath;
    FileHandle fd(g_noUnnamedFiles
                      ? (errno = EOPNOTSUPP, -1)
                      : ::open(native(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.isOpen()) {
        ::flock(fd.get(), LOCK_EX); // held until the rename: see removeStaleTemporaries
        fillTemporary(fd.get(), bytes, mode, path);
        for (int attempt = 0; attempt < 100 && remove.name.isEmpty(); ++attempt) {
            workPath = temporaryName(folder, path);
            const QByteArray work = nameBytes(workPath);
            if (nameAnonymousFile(fd.get(), work))
                remove.name = work;
            else if (errno != EEXIST)
                break;
        }
        if (remove.name.isEmpty())
            fd.reset(); // this system cannot name it: written again under a name below
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    }
    if (!fd.isOpen()) {
        // A file system without unnamed files: a hidden temporary name from the start.
        QByteArray work = nameBytes(folder + QLatin1Char('.') + baseName(path)) + ".XXXXXX";
        fd = FileHandle(::mkostemp(work.data(), O_CLOEXEC));
        if (!fd.isOpen())
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        remove.name = work;
        ::flock(fd.get(), LOCK_EX);
        workPath = folder + QLatin1Char('.') + baseName(path) + QString::fromLatin1(work.right(7));
        fillTemporary(fd.get(), bytes, mode, path);
    }
    if (::rename(remove.name.constData(), native(path).constData()) != 0)
        throwSystemError(ErrorKind::RenameFailed, workPath + QStringLiteral(" -> ") + path, errno);
    remove.done = true;
    fd.reset(); // written and synced: closing it only lets go of the lock
    removeStaleTemporaries(folder, path);
}

QString joinPath(const QString &folder, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return folder.isEmpty() ? rel : FolderRef(folder).pathOf(rel);
}

namespace {

QChar foldAscii(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 0x20) : c;
}

bool sameLetters(QChar a, QChar b)
{
    return foldAscii(a) == foldAscii(b);
}

} // namespace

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
                   (pattern[p] == QLatin1Char('?') || sameLetters(pattern[p], name[n]))) {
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

// Calls `take(name, attributes, size, link)` for every entry of `folder` that matches `pattern`
// and qualifies under `include`, in the order the file system returns them. Without `needInfo`
// a plain file or folder is told by the type readdir reports, without a status call; its
// read-only bit and size are then left out (a read-only file qualifies like any other). Links
// are not followed.
template <typename Take>
void scanFolder(const FolderRef &ref, const QString &pattern, int include, bool needInfo, Take take,
                FileHandle owned = {})
{
    const QString &folder = ref.path;
    const auto cannotList = [&](int err) {
        return LabError(ErrorKind::PathFileAccess, folder,
                        QStringLiteral("cannot list the folder: ") + systemErrorText(err))
            .withSystemCode(err);
    };
    // The entries are read with getdents64 straight from a descriptor: an open folder's own
    // (from its start), one handed over, or the folder opened by its path.
    FileHandle byPath;
    int dirFd = owned.isOpen() ? owned.get() : ref.fd;
    if (dirFd < 0) {
        byPath = FileHandle(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!byPath.isOpen()) {
            // No folder there (or a file in its place): nothing to list.
            if (errno == ENOENT || errno == ENOTDIR)
                return;
            throw cannotList(errno);
        }
        dirFd = byPath.get();
    } else if (!owned.isOpen() && ::lseek(dirFd, 0, SEEK_SET) != 0) {
        throw cannotList(errno);
    }
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw cannotList(errno);
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += entry->d_reclen;
            const bool dots =
                std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
            if (dots && !(include & Attr::Directory))
                continue;
            const QString name = nameFromBytes(entry->d_name);
            if (!matchesPattern(name, pattern))
                continue;
            struct stat st
            {
            };
            const bool typeKnown =
                !needInfo && (entry->d_type == DT_REG || entry->d_type == DT_DIR);
            if (typeKnown) {
                st.st_mode = entry->d_type == DT_DIR ? S_IFDIR | S_IWUSR : S_IFREG | S_IWUSR;
                st.st_size = -1; // not looked at
            } else if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // removed meanwhile: nothing to list
            }
            const int attrs = attributesOf(name, st);
            const int special = attrs & (Attr::Hidden | Attr::System | Attr::Directory);
            if ((special & include) != special)
                continue;
            take(name, attrs, qint64(st.st_size), S_ISLNK(st.st_mode));
        }
    }
}

} // namespace

QString FolderRef::pathOf(const QString &name) const
{
    return path.endsWith(QLatin1Char('/')) ? path + name : path + QLatin1Char('/') + name;
}

namespace {

// The first entry of `folder` in listing order whose name is `name` but for the letter case of
// ASCII letters; empty when there is none. A folder that cannot be listed has none: the
// failure shows where the name itself is opened.
QString otherLetterCase(const FolderRef &folder, const QString &name)
{
    // Compared letter by letter, not as a pattern: a "*" or "?" in a name is that character.
    const auto sameName = [&](const QString &listed) {
        if (listed.size() != name.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i)
            if (!sameLetters(listed[i], name[i]))
                return false;
        return true;
    };
    QString found;
    try {
        scanFolder(folder, QStringLiteral("*"), Attr::Hidden | Attr::System | Attr::Directory,
                   false, [&](const QString &listed, int, qint64, bool) {
                       if (found.isEmpty() && sameName(listed))
                           found = listed;
                   });
    } catch (const LabError &) {
    }
    return found;
}

} // namespace

int openIn(const FolderRef &folder, const QString &name, int flags, bool anyCase, QString *spelt,
           unsigned mode)
{
    const auto openName = [&](const QString &n, int f) {
        if (spelt)
            *spelt = n;
        const QByteArray bytes = nameBytes(n);
        return folder.fd >= 0
                   ? ::openat(folder.fd, bytes.constData(), f | O_CLOEXEC, mode_t(mode))
                   : ::open(native(folder.pathOf(n)).constData(), f | O_CLOEXEC, mode_t(mode));
    };
    if (!anyCase)
        return openName(name, flags);
    // The exact spelling first, then another letter case; a name that is to be made when
    // missing is made under its own spelling only when neither is there.
    int fd = openName(name, flags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const QString found = otherLetterCase(folder, name);
    if (!found.isEmpty()) {
        fd = openName(found, flags & ~O_CREAT);
        if (fd >= 0 || errno != ENOENT)
            return fd;
    }
    if (flags & O_CREAT)
        return openName(name, flags);
    if (spelt)
        *spelt = name;
    errno = ENOENT;
    return -1;
}

FileHandle openFolderIn(const FolderRef &folder, const QString &name, bool followLinks,
                        bool anyCase, QString *spelt)
{
    QString used = name;
    FileHandle fd(openIn(folder, name, O_RDONLY | O_DIRECTORY | (followLinks ? 0 : O_NOFOLLOW),
                         anyCase, &used));
    if (spelt)
        *spelt = used;
    if (!fd.isOpen()) {
        const int err = errno;
        const QString path = folder.pathOf(used);
        if (err == ENOENT)
            throw LabError(ErrorKind::PathNotFound, path);
        // O_NOFOLLOW with O_DIRECTORY reports a link as not being a folder.
        if (!followLinks && (err == ELOOP || (err == ENOTDIR && entryIsLink(path))))
            throw LabError(ErrorKind::PathFileAccess, path,
                           QStringLiteral("a symbolic link, not followed"))
                .withSystemCode(ELOOP);
        // A folder opens for reading only when it may be listed: said as a listing says it.
        if (err == EACCES)
            throw LabError(ErrorKind::PathFileAccess, path,
                           QStringLiteral("cannot list the folder: ") + systemErrorText(err))
                .withSystemCode(err);
        throwSystemError(ErrorKind::PathFileAccess, path, err);
    }
    return fd;
}

QString findEntry(const QString &folder, const QString &name)
{
    const QString exact = joinPath(folder, name);
    struct stat st
    {
    };
    if (::lstat(native(exact).constData(), &st) == 0)
        return exact;
    const QString found = otherLetterCase(folder, name);
    return found.isEmpty() ? exact : joinPath(folder, found);
}

QList<ListedEntry> listEntriesWithInfo(const FolderRef &folder, const QString &pattern, int include,
                                       bool sizes)
{
    QList<ListedEntry> entries;
    scanFolder(folder, pattern, include, sizes,
               [&](const QString &name, int attrs, qint64 size, bool link) {
                   entries.append(ListedEntry{name, attrs, size, link});
               });
    return entries;
}

QList<ListedEntry> listEntriesWithInfo(const QString &path, FileHandle folder,
                                       const QString &pattern, int include, bool sizes)
{
    QList<ListedEntry> entries;
    const FolderRef ref(path);
    scanFolder(
        ref, pattern, include, sizes,
        [&](const QString &name, int attrs, qint64 size, bool link) {
            entries.append(ListedEntry{name, attrs, size, link});
        },
        std::move(folder));
    return entries;
}

QStringList listEntries(const QString &path, FileHandle folder, const QString &pattern, int include)
{
    QStringList names;
    scanFolder(
        FolderRef(path), pattern, include, false,
        [&](const QString &name, int, qint64, bool) { names.append(name); }, std::move(folder));
    return names;
}

QStringList listEntries(const FolderRef &folder, const QString &pattern, int include)
{
    QStringList names;
    scanFolder(folder, pattern, include, false,
               [&](const QString &name, int, qint64, bool) { names.append(name); });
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

namespace {

// The status of `name` inside `folder`, links followed; throws FileNotFound naming its path.
struct stat statusIn(const FolderRef &folder, const QString &name)
{
    struct stat st
    {
    };
    const int result = folder.fd >= 0 ? ::fstatat(folder.fd, nameBytes(name).constData(), &st, 0)
                                      : ::stat(native(folder.pathOf(name)).constData(), &st);
    if (result != 0)
        throwSystemError(ErrorKind::FileNotFound, folder.pathOf(name), errno);
    return st;
}

} // namespace

int entryAttributes(const FolderRef &folder, const QString &name)
{
    return attributesOf(name, statusIn(folder, name));
}

qint64 fileLength(const FolderRef &folder, const QString &name)
{
    return qint64(statusIn(folder, name).st_size);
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

bool entryIsFolder(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryIsLink(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void makeFolder(const QString &path)
{
    if (::mkdir(native(path).constData(), 0777) == 0)
        return;
    const int err = errno;
    if (err == EEXIST)
        throw LabError(ErrorKind::PathFileAccess, path, QStringLiteral("already exists"))
            .withSystemCode(EEXIST);
    if (err == ENOENT || err == ENOTDIR)
        throw LabError(ErrorKind::PathNotFound, path);
    throwSystemError(ErrorKind::PathFileAccess, path, err);
}

void removeFileIfThere(const QString &path)
{
    if (::unlink(native(path).constData()) == 0 || errno == ENOENT)
        return;
    const int err = errno;
    throw LabError(ErrorKind::DeleteFailed, path, systemErrorText(err)).withSystemCode(err);
}

void copyFile(const QString &source, const QString &target)
{
    replaceFile(target, readWholeFile(source));
}

} // namespace lab
