#pragma once

#include <QString>

namespace lab {

// The lock file a spreadsheet program leaves beside a sheet it has open: ".~lock.<name>#" in
// the sheet's folder (e.g. ".~lock.check.xlsx#"). Returns its path when it is there, else an
// empty text. Replacing an open sheet is allowed, but the program may later save its own copy
// over the new one, so a window asks first and a batch run warns.
QString sheetLockFile(const QString &sheetPath);

// Of `sheetPaths`, those that have a lock file beside them.
QStringList lockedSheets(const QStringList &sheetPaths);

} // namespace lab

namespace lab {

// The stderr line (without the tool's name) of a batch run that replaces `sheetPath` while it
// is open: "warning: <sheet> is open in a spreadsheet program (<lock> beside it); replacing it".
QString openSheetWarning(const QString &sheetPath);

} // namespace lab
