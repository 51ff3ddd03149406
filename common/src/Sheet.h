#pragma once

#include <QByteArray>
#include "FileSystem.h"

#include <QString>

namespace lab {

// A text cell is the text itself.
inline QString TextCell(const QString &text)
{
    return text;
}
// A number cell: a space (or the minus sign), the digits, a space: 2 -> " 2 ", -3 -> "-3 ".
QString NumberCell(qint64 value);
// As above for a number that may carry a fraction, written after "." with at most 15
// significant digits in all: 12.5 -> " 12.5 ".
QString NumberCell(double value);

// Writes a tab-separated sheet in the ANSI code page. The file is replaced when opened; what
// has been written is flushed on close, on destruction and before any failure is reported, so
// that a run that stops leaves on disk exactly the cells it wrote.
class SheetWriter
{
public:
    // Throws OpenFailed (or PathNotFound) naming the path.
    explicit SheetWriter(const QString &path);
    ~SheetWriter();
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    // The text, then a tab.
    void cell(const QString &text);
    // The text alone.
    void write(const QString &text);
    // Carriage return and line feed.
    void endRow();
    // Writes out what is buffered; throws WriteFailed naming the path.
    void flush();
    void close();
    const QString &path() const { return m_path; }

private:
    QString m_path;
    FileHandle m_file;
    QByteArray m_buffer;
};

} // namespace lab
