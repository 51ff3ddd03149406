#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace lab {

// Attribute values as the tools compare them. On a file system without attributes of its own:
// a directory has Directory, ReadOnly when its owner lacks write permission, Hidden when its
// name begins with "."; System and Archive are never set.
namespace Attr {
inline constexpr int Normal = 0;
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
} // namespace Attr

// File names are the file system's own bytes. A name is held in a QString that keeps them:
// a name that is valid UTF-8 is its decoded text; in any other name (GBK from an archive made
// on a Chinese Windows system) each byte from 0x80 up stands as the lone surrogate
// U+DC80..U+DCFF, ASCII as itself. nameBytes gives back the bytes, for a whole path too.
QByteArray nameBytes(QStringView name);
// The bytes to hand the system for a path; an empty path is the current folder.
QByteArray native(const QString &path);
QString nameFromBytes(QByteArrayView bytes);
// The text of a name or path for a person: each part that is not UTF-8 decoded as GBK.
QString shownName(QStringView name);
// As shownName, with control characters written as \n, \r, \t or \xNN, so that the text
// stays on one line.
QString shownItem(QStringView text);

// An open file descriptor, closed when the holder goes.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileHandle &operator=(FileHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset();

private:
    int m_fd = -1;
};

// How a file is opened: at a path, or as a name inside a folder already open (sparing the walk
// of the path); with links followed, or refused as "Path/File access error"; with anyCase, a
// fixed name missing as spelt is looked for in any letter case (see findEntry).
struct OpenAt
{
    int folderFd = -1;
    QString name; // inside folderFd; the path otherwise
    bool followLinks = true;
    bool anyCase = false;
};

// A folder by its path (for messages, and for opening when it is not open) and, once it is
// open, its descriptor, relative to which its entries are opened and listed.
struct FolderRef
{
    FolderRef(const QString &folderPath) : path(folderPath) {}
    FolderRef(const QString &folderPath, int folderFd) : path(folderPath), fd(folderFd) {}
    // The full name of an entry of the folder, appended as the listing gave it.
    QString pathOf(const QString &name) const;

    QString path;
    int fd = -1;
};

// Opens `name` inside `folder` with the open(2) `flags` (O_CLOEXEC added, `mode` for a file
// created); with anyCase, a name missing as spelt is looked for in any letter case. Returns
// the descriptor, or -1 with errno set; `spelt` gets the name opened (or tried).
int openIn(const FolderRef &folder, const QString &name, int flags, bool anyCase,
           QString *spelt = nullptr, unsigned mode = 0666);

// The subfolder `name` of `folder`, opened for listing and for opening its entries; a link
// is refused unless followLinks. Throws PathNotFound when it is missing, PathFileAccess when
// it cannot be opened, naming its path; `spelt` gets the name found.
FileHandle openFolderIn(const FolderRef &folder, const QString &name, bool followLinks,
                        bool anyCase, QString *spelt = nullptr);

// The system's text for the error number `err`, as strerror gives it but safe to call from
// any thread at once.
QString systemErrorText(int err);

// The one failure of a file that is to be read or written but is not a regular file, by the
// file type bits of its status (st_mode): a folder is "Path/File access error: <path> (Is a
// directory)", a pipe, device or socket "Cannot open file: <path> (not a regular file)".
[[noreturn]] void throwNotRegularFile(const QString &path, unsigned mode);
// The length of the open file `fd` when it is a regular file; otherwise throws as
// throwNotRegularFile. `mode` gets its permission bits.
qint64 regularFileSize(int fd, const QString &path, unsigned *mode = nullptr);

// Opens `path` (or `at.name` inside `at.folderFd`) for reading without waiting, and only when
// it is a regular file: anything else fails as throwNotRegularFile says; a link, when links
// are not followed, as "a symbolic link, not followed"; a missing file as FileNotFound or
// PathNotFound. Failures name `path`. `size` gets the file's length.
FileHandle openRegularFile(const QString &path, const OpenAt &at = {}, qint64 *size = nullptr);

// Checks an output file before it is written or replaced: a symbolic link under its name is
// refused ("Path/File access error: <path> (a symbolic link, not followed)"), so is anything
// but a regular file (as throwNotRegularFile) and a file its user may not write ("Cannot open
// file: <path> (Permission denied)"). A missing file passes.
void checkOutputFile(const QString &path);
// Refuses a symbolic link in place of the folder `path` that a tool writes into, as
// checkOutputFile does for a file. A missing folder, or a real one, passes.
void refuseLinkedFolder(const QString &path);

// Reads the file `path` whole into `buffer`, which keeps its room from one call to the next,
// and returns its length. Opened as openRegularFile does.
qsizetype readFileInto(QByteArray &buffer, const QString &path, const OpenAt &at = {});
// The whole content of a file as bytes; failures as for openRegularFile.
QByteArray readWholeFile(const QString &path);

// Writes all of `bytes` to `fd` from its current place; throws WriteFailed with the system's
// reason naming `path` when not all of it could be written.
void writeAll(int fd, QByteArrayView bytes, const QString &path);

// Replaces `path` by a file of exactly `bytes` in one step: written whole to a temporary file
// beside it, made durable, then renamed over it. The target is first checked as
// checkOutputFile does (no link, no folder, writable). The temporary file has no name while it
// is written (O_TMPFILE), and gets one only for the rename, so a run killed meanwhile leaves
// nothing behind; on a file system without O_TMPFILE it is a hidden ".<name>.XXXXXX". On any
// failure the old file stays whole and the temporary file is removed. A new file gets
// permissions 0666 less the umask, an old file keeps its own.
void replaceFile(const QString &path, QByteArrayView bytes);

// Writes `bytes` to `path` in place, creating the file or emptying it first, without the
// one-step replacement: for the files that the sample generators and the tests make. Throws
// OpenFailed or WriteFailed with the system's reason naming the file.
void writeFileInPlace(const QString &path, QByteArrayView bytes);

// Lets a test stand in for a disk that fills up: while set, the writes of the file layer have
// `room` bytes between them, and the write that needs more fails with ENOSPC once it has
// written what fitted. -1 turns it off.
void simulateDiskRoom(qint64 room);

// Lets a test stand in for a file system without unnamed files (O_TMPFILE): while set,
// replaceFile writes its temporary file under a hidden name from the start.
void simulateNoUnnamedFiles(bool on);

// A file name inside a folder: `relative` may use "\" or "/" between its parts.
QString joinPath(const QString &folder, const QString &relative);

// The entry of `folder` named `name` whatever its letter case, as on the Windows systems the
// exam's files come from: the exact spelling when it exists, else the first entry in listing
// order whose name differs only in ASCII letter case, else `name` itself (so that a failure
// names the expected spelling). Returns folder joined with the name found.
QString findEntry(const QString &folder, const QString &name);

// True when `name` matches the wildcard `pattern` ("*" any run, "?" one character), ASCII
// letters in any case; "*.*" matches every name, with or without a dot.
bool matchesPattern(const QString &name, const QString &pattern);

// The names in `folder` that match `pattern`, in the order the file system returns them.
// Plain and read-only files always qualify; a hidden, system or directory entry only when all
// of those attributes it has are in `include` (Attr::Hidden | Attr::System | Attr::Directory).
// With Attr::Directory, "." and ".." are listed too. A symbolic link is not followed: it is
// listed as a plain entry of its own. A missing folder (or a file in its place) lists nothing;
// a folder that exists but cannot be read throws PathFileAccess naming it.
QStringList listEntries(const FolderRef &folder, const QString &pattern,
                        int include = Attr::Normal);

// An entry of a listing with what the listing's one look at it told.
struct ListedEntry
{
    QString name; // the name as nameFromBytes holds it; opens the entry
    int attributes = Attr::Normal;
    qint64 size = 0;   // in bytes
    bool link = false; // a symbolic link, not followed
};

// As listEntries, with each entry's attribute value and length. Without `sizes`, an entry
// whose kind the folder itself tells (a plain file or a folder) is not looked at: its size is
// -1 and a read-only file's ReadOnly is left out; links and others are looked at as before.
QList<ListedEntry> listEntriesWithInfo(const FolderRef &folder, const QString &pattern,
                                       int include = Attr::Normal, bool sizes = true);
// The same for a folder just opened (as openFolderIn gives it), which the listing takes over.
QList<ListedEntry> listEntriesWithInfo(const QString &path, FileHandle folder,
                                       const QString &pattern, int include = Attr::Normal,
                                       bool sizes = true);
QStringList listEntries(const QString &path, FileHandle folder, const QString &pattern,
                        int include = Attr::Normal);

// The attribute value of an entry; throws FileNotFound or PathNotFound when it is missing.
int entryAttributes(const QString &path);

// The length in bytes of a file by name; throws FileNotFound or PathNotFound when missing.
qint64 fileLength(const QString &path);
// The same for the entry `name` of `folder`, relative to it when it is open (links followed).
int entryAttributes(const FolderRef &folder, const QString &name);
qint64 fileLength(const FolderRef &folder, const QString &name);

bool fileExists(const QString &path);
// True when `path` is a folder (a link to one included).
bool entryIsFolder(const QString &path);
// True when `path` is a symbolic link.
bool entryIsLink(const QString &path);

// Creates one folder level; throws PathFileAccess when it exists, PathNotFound when its parent
// is missing.
void makeFolder(const QString &path);

// Removes the file `path` when it is there; throws DeleteFailed with the system's reason when
// it is there and cannot be removed (a folder under its name, say).
void removeFileIfThere(const QString &path);

// Copies a file byte for byte; the target is replaced. Throws the open/write error naming the
// file concerned; a copy that could not be written whole fails with the system's reason.
void copyFile(const QString &source, const QString &target);

} // namespace lab
