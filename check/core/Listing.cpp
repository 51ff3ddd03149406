/*
 * Reads a folder with readdir and takes the kind, permissions and size of each matching entry from
 * one stat, made relative to the open folder. Names are matched before the stat, so entries that
 * do not match cost no lookup. attributesOf then turns the mode and the name into the attribute
 * value.
 */
#include "Listing.h"

#include "FileSystem.h"

#include <QFile>

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace lab::check {

namespace {

// The attribute value of an entry on a file system without attributes of its own, the rule
// that entryAttributes applies.
int attributesOf(const QString &name, const struct stat &st)
{
    int value = S_ISDIR(st.st_mode) ? Attr::Directory : Attr::Normal;
    if (!(st.st_mode & S_IWUSR))
        value |= Attr::ReadOnly;
    if (name.startsWith(QLatin1Char('.')))
        value |= Attr::Hidden;
    return value;
}

} // namespace

QList<ListedEntry> listWithAttributes(const QString &folder, const QString &pattern,
                                      bool withFolders)
{
    QList<ListedEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!matchesPattern(name, pattern))
            continue;
        struct stat st
        {
        };
        // Flag 0 follows links, so a link to a folder counts as a folder, and a link to nothing is
        // left out like an entry that has vanished.
        if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
            continue;
        if (!withFolders && S_ISDIR(st.st_mode))
            continue;
        entries.append(ListedEntry{name, attributesOf(name, st), qint64(st.st_size)});
    }
    ::closedir(dir);
    return entries;
}

} // namespace lab::check
