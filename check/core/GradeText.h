#pragma once

#include "FileSystem.h"

#include <QString>
#include <QStringView>

// How the grader reads numbers and compares letters in the texts it grades.
namespace lab::check {

// The number that `text` begins with: sign, digits, a decimal point and digits, an exponent
// (E or D). Spaces, tabs and line feeds are passed over wherever they stand; reading stops at
// the first character that cannot continue the number; no number gives 0. A value beyond the
// range of a double throws Overflow naming `where`.
double LeadingNumber(QStringView text, const QString &where = {});

// Rounds to the nearest whole number, a half to the even neighbour; throws Overflow naming
// `where` when the result does not fit 16 (32) bits signed.
qint16 toWhole16(double value, const QString &where);
qint32 toWhole32(double value, const QString &where);

// Case mapping character by character, so that positions and lengths stay as they were.
QString upperChars(QStringView text);
QString lowerChars(QStringView text);

// The 1-based position of the first `needle` in `text`, 0 when there is none.
inline qsizetype firstPosition(QStringView text, QStringView needle)
{
    return text.indexOf(needle) + 1;
}
inline qsizetype firstPosition(QStringView text, QChar needle)
{
    return text.indexOf(needle) + 1;
}

// Where a failure is, for its message: "<path>, line <line>".
inline QString whereLine(const QString &path, int line)
{
    return QStringLiteral("%1, line %2").arg(path).arg(line);
}

} // namespace lab::check
