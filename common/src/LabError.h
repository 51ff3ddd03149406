#pragma once

#include <QString>

#include <exception>

namespace lab {

// The failures a tool can meet. Every core routine reports a failure by throwing LabError
// with one of these kinds and the file or item it concerns; each tool catches it in one place.
enum class ErrorKind {
    FileNotFound,
    PathNotFound,
    PathFileAccess,
    InputPastEnd,
    SubscriptOutOfRange,
    Overflow,
    InvalidArgument,
    OpenFailed,
    WriteFailed,
    DeleteFailed,
    RenameFailed,
    SocketFailed,
};

// Short English name of a failure kind, as it appears at the start of an error line.
QString errorKindText(ErrorKind kind);

class LabError : public std::exception
{
public:
    // item: the file, folder or value concerned; detail: the system's own words, if any.
    LabError(ErrorKind kind, QString item, QString detail = {});

    ErrorKind kind() const { return m_kind; }
    const QString &item() const { return m_item; }
    const QString &detail() const { return m_detail; }

    // What the failure is about beside its English line, for whoever acts on it (a window's
    // advice): the file or folder itself (the item, where nothing else was set), the line of
    // that file at fault (0: none), the system's error code (errno; 0: none) and, for a file
    // of an examinee's answer folder, the examinee's own file: the file itself, or the one the
    // tools made it from (answer.db for answer.tmp). None of them changes message().
    QString file() const { return m_file.isEmpty() ? m_item : m_file; }
    int line() const { return m_line; }
    int systemCode() const { return m_code; }
    const QString &examineeFile() const { return m_examineeFile; }

    // Set on the way out: `throw LabError(...).at(path, line);`.
    LabError &at(QString file, int line = 0);
    LabError &withSystemCode(int code);
    LabError &madeFrom(QString examineeFile);
    // The same failure named by another item (and detail): its fields stay.
    LabError reworded(QString item, QString detail) const;
    // One line: "<kind>: <item>" and, when the system said why, " (<detail>)".
    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ErrorKind m_kind;
    QString m_item;
    QString m_detail;
    QByteArray m_what;
    QString m_file;
    int m_line = 0;
    int m_code = 0;
    QString m_examineeFile;
};

// Runs `body`; a failure it throws that names no line yet is about line `line` of `file`
// (the helpers that read one line take only the text to name it by).
template <typename Body> decltype(auto) atLineOf(const QString &file, int line, Body &&body)
{
    try {
        return body();
    } catch (LabError &error) {
        if (error.line() == 0)
            error.at(file, line);
        throw;
    }
}

// LabError for a failed system call: ENOENT becomes FileNotFound or PathNotFound (whichever
// part of the path is missing), EISDIR/ENOTDIR access errors, anything else `fallback`; the
// error code goes with it.
[[noreturn]] void throwSystemError(ErrorKind fallback, const QString &path, int errnoValue);

} // namespace lab
