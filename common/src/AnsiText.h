#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace lab {

// Text in files uses the system ANSI code page: the system's on Windows, GBK elsewhere.
QByteArray toAnsi(QStringView text);
QString fromAnsi(QByteArrayView bytes);
// Whether `byte` opens a two-byte character of the ANSI code page (GBK: 0x81 to 0xFE).
bool isAnsiLeadByte(char byte);

// Removes spaces (character 32) at both ends; tabs and other white space stay.
QString trimSpaces(QStringView text);

// Text cuts counting characters from 1. A negative length (or a start below 1 for midChars)
// throws InvalidArgument naming `item`; cuts past the end are shortened to the text.
QString leftChars(QStringView text, qsizetype count, const QString &item);
QString midChars(QStringView text, qsizetype start, qsizetype count, const QString &item);
QString midChars(QStringView text, qsizetype start, const QString &item);

// Reads a text file line by line: a carriage return ends a line, a line feed right after it
// is passed over, the end of the file ends the last line. Lines are decoded from ANSI.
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
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// The whole content of a file as bytes; failures as for AnsiLineReader.
QByteArray readWholeFile(const QString &path);

// Reads the file `path` whole into `buffer`, which keeps its room from one call to the next,
// and returns its length. With `folderFd` >= 0 the file is opened as `name` inside that open
// folder (sparing the walk of the path). Only a regular file is read; failures as for
// readWholeFile, naming `path`.
qsizetype readFileInto(QByteArray &buffer, const QString &path, int folderFd = -1,
                       const QString &name = {});

} // namespace lab
