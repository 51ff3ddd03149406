#pragma once

#include <QString>

namespace lab {

// Text the staff prepare (the roster ks.txt, question1-4.txt) is read as GBK. A spreadsheet
// program or an editor often saves it as UTF-8 instead; the suite can mend such a file itself.

// Whether the file at `path` holds text saved as UTF-8 by the suite's one rule (looksUtf8, on
// its first MiB; a character cut by the mark is left out). A file that cannot be read is not.
bool savedAsUtf8(const QString &path);

// Where convertUtf8ToGbk keeps the original: "<path>.utf8".
QString keptUtf8Name(const QString &path);

// Rewrites the UTF-8 text file at `path` as GBK, its byte-order mark dropped, and keeps the
// original beside it as keptUtf8Name(path). Nothing is changed when the file is not UTF-8
// (InvalidArgument), when a character has no GBK form (InvalidArgument naming the first, and
// its line), or when keptUtf8Name(path) exists already (PathFileAccess, EEXIST): no one's text
// is ever lost. The new file replaces the old in one step.
void convertUtf8ToGbk(const QString &path);

} // namespace lab
