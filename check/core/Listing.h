#pragma once

#include <QList>
#include <QString>

// Directory listings of the grader that keep what one stat of each entry tells, so that the
// attribute value and the length of a listed file need no second look.
namespace lab::check {

struct ListedEntry
{
    QString name;
    int attributes = 0; // as entryAttributes gives them (Attr values)
    qint64 size = 0;
};

// The entries of `folder` whose names match `pattern`, in the order the file system returns
// them, "." and ".." left out; with `withFolders` false only files (hidden, system and
// read-only ones included). An entry that vanishes while it is listed is left out, and a
// missing folder lists nothing, as listEntries does.
QList<ListedEntry> listWithAttributes(const QString &folder, const QString &pattern,
                                      bool withFolders);

} // namespace lab::check
