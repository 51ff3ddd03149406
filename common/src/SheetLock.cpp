/*
 * Looks on disk for the lock file beside a sheet, afresh at each call; the filter over several
 * sheets and the warning line both rest on that one lookup.
 */
#include "SheetLock.h"

#include "FileSystem.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lab {

QString sheetLockFile(const QString &sheetPath)
{
    // "out/check.xlsx" splits into "out" and "check.xlsx"; a bare "check.xlsx" gives -1, hence
    // folder "." and, from mid(0), the whole name.
    const qsizetype slash = sheetPath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? u"."_s : sheetPath.left(slash);
    const QString name = sheetPath.mid(slash + 1);
    // A folder of that name is no lock.
    const QString lock = joinPath(folder, u".~lock."_s + name + u'#');
    return fileExists(lock) && !entryIsFolder(lock) ? lock : QString();
}

QStringList lockedSheets(const QStringList &sheetPaths)
{
    QStringList locked;
    for (const QString &sheet : sheetPaths)
        if (!sheetLockFile(sheet).isEmpty())
            locked.append(sheet);
    return locked;
}

} // namespace lab

namespace lab {

QString openSheetWarning(const QString &sheetPath)
{
    return u"warning: %1 is open in a spreadsheet program (%2 beside it); replacing it"_s.arg(
        shownItem(sheetPath), shownItem(sheetLockFile(sheetPath).section(u'/', -1)));
}

} // namespace lab
