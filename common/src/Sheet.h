#pragma once

#include "FileSystem.h"
#include <QByteArray>

#include <QString>

#include <utility>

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

// Told of every cell a SheetWriter writes, as the text it was given, and of every row end, so
// that the same rows can go on into another form (a workbook) without being built twice.
class SheetRowListener
{
public:
    virtual ~SheetRowListener() = default;
    virtual void cell(const QString &text) = 0;
    virtual void endRow() = 0;
};

// Writes a tab-separated sheet in the ANSI code page. The file is replaced when opened; what
// has been written is flushed on close, on destruction and before any failure is reported, so
// that a run that stops leaves on disk exactly the cells it wrote.
class SheetWriter
{
public:
    // Throws OpenFailed (or PathNotFound) naming the path.
    explicit SheetWriter(const QString &path);
    // A sheet that writes nowhere: its cells only reach the listener (a run that must leave
    // every file as it was).
    SheetWriter();
    // A sheet kept in memory: takeBytes() gives what a sheet on disk would have written, for
    // another sheet's writeBytes() (rows made on one thread, written on another).
    struct InMemory
    {
    };
    explicit SheetWriter(InMemory);
    ~SheetWriter();
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    // Every cell and row end from now on also goes to `listener` (nullptr: none).
    void setRowListener(SheetRowListener *listener) { m_listener = listener; }

    // The text, then a tab.
    void cell(const QString &text);
    // The text alone (the listener takes it as a cell).
    void write(const QString &text);
    // Carriage return and line feed.
    void endRow();
    // Bytes already in the ANSI code page, as takeBytes() of a memory sheet gave them; the
    // listener is not told of them.
    void writeBytes(QByteArrayView bytes);
    // What a memory sheet holds; the sheet is empty after.
    QByteArray takeBytes() { return std::exchange(m_buffer, {}); }
    // Writes out what is buffered; throws WriteFailed naming the path.
    void flush();
    void close();
    const QString &path() const { return m_path; }

private:
    QString m_path;
    FileHandle m_file;
    QByteArray m_buffer;
    SheetRowListener *m_listener = nullptr;
    bool m_encode = false; // whether the cells' bytes are kept: a file or memory sheet
};

} // namespace lab
