#pragma once

#include "FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lab {

// Text in files uses the system ANSI code page: the system's on Windows, GBK elsewhere.
QByteArray toAnsi(QStringView text);
// Appends toAnsi(text) to `into`.
void appendAnsi(QByteArray &into, QStringView text);
QString fromAnsi(QByteArrayView bytes);
// `lines` in the ANSI code page, each ended by carriage return and line feed, as the staff's
// and the workstations' text files are written.
QByteArray ansiLines(const QStringList &lines);
// Whether `byte` opens a two-byte character of the ANSI code page (GBK: 0x81 to 0xFE).
bool isAnsiLeadByte(char byte);

// Removes spaces (character 32) at both ends; tabs and other white space stay.
QString trimSpaces(QStringView text);

// Names from the file system may hold characters outside the basic plane, each one character
// though two UTF-16 code units. characterCount counts them once; leftCharacters and
// midCharacters cut `text` after its first `count` characters (a cut past the end is
// shortened to the text).
qsizetype characterCount(QStringView text);
QString leftCharacters(QStringView text, qsizetype count);
QString midCharacters(QStringView text, qsizetype count);

// The line ends of every text the tools read, wherever it was saved: a carriage return ends a
// line, and a line feed right after it is passed over; a line feed alone ends a line too; the
// end of the text ends the last line. Returns where the line that starts at `pos` ends (its
// line end, or the size) and sets `next` to the start of the line after it.
inline qsizetype lineEndAt(QByteArrayView bytes, qsizetype pos, qsizetype *next)
{
    const char *const data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n')
        ++end;
    *next = end + 1;
    if (end < size && data[end] == '\r' && *next < size && data[*next] == '\n')
        ++*next;
    return end;
}

// Reads a text file line by line, its lines ended as lineEndAt tells. Lines are decoded from
// ANSI.
class AnsiLineReader
{
public:
    // Throws FileNotFound / PathNotFound / PathFileAccess / OpenFailed naming the path.
    explicit AnsiLineReader(const QString &path);
    // Reads the lines of `bytes`, already read from (or written to) `path`, which failures name.
    AnsiLineReader(const QString &path, const QByteArray &bytes);

    // True once every line has been read (an empty file is at its end at once).
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // The next line without its line end; throws InputPastEnd naming the path at the end.
    QString readLine();
    // The next line's bytes, undecoded; same failure as readLine.
    QByteArray readLineBytes();
    // Passes over `count` lines; same failure as readLine.
    void skipLines(int count);
    // Passes over a UTF-8 byte-order mark at the start of the text, if there is one.
    void skipUtf8Bom();
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// True when `bytes` begin with the UTF-8 byte-order mark.
bool startsWithUtf8Bom(QByteArrayView bytes);

// True when `bytes` are UTF-8 text with something beyond ASCII: a byte-order mark, or bytes
// from 0x80 up that all form valid UTF-8 sequences, one of three bytes or more among them (as
// every Chinese character is). A GBK text practically never does.
bool looksUtf8(QByteArrayView bytes);

} // namespace lab
