#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// A file name inside a folder: `relative` may use "\" or "/" between its parts.
QString joinPath(const QString &folder, const QString &relative);

// True when `name` matches the wildcard `pattern` ("*" any run, "?" one character), case
// compared as the file system does; "*.*" matches every name, with or without a dot.
bool matchesPattern(const QString &name, const QString &pattern);

// The names in `folder` that match `pattern`, in the order the file system returns them.
// Plain and read-only files always qualify; a hidden, system or directory entry only when all
// of those attributes it has are in `include` (Attr::Hidden | Attr::System | Attr::Directory).
// With Attr::Directory, "." and ".." are listed too. A missing folder lists nothing.
QStringList listEntries(const QString &folder, const QString &pattern, int include = Attr::Normal);

// An entry of a listing with what the listing's one look at it told.
struct ListedEntry {
    QString name;
    int attributes = Attr::Normal;
    qint64 size = 0; // in bytes
};

// As listEntries, with each entry's attribute value and length.
QList<ListedEntry> listEntriesWithInfo(const QString &folder, const QString &pattern,
                                       int include = Attr::Normal);

// The attribute value of an entry; throws FileNotFound or PathNotFound when it is missing.
int entryAttributes(const QString &path);

// The length in bytes of a file by name; throws FileNotFound or PathNotFound when missing.
qint64 fileLength(const QString &path);

bool fileExists(const QString &path);

// Creates one folder level; throws PathFileAccess when it exists, PathNotFound when its parent
// is missing.
void makeFolder(const QString &path);

// Copies a file byte for byte; the target is replaced. Throws the open/write error naming the
// file concerned.
void copyFile(const QString &source, const QString &target);

} // namespace lab
