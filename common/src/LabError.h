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
    // One line: "<kind>: <item>" and, when the system said why, " (<detail>)".
    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ErrorKind m_kind;
    QString m_item;
    QString m_detail;
    QByteArray m_what;
};

// LabError for a failed system call: ENOENT becomes FileNotFound or PathNotFound (whichever
// part of the path is missing), EISDIR/ENOTDIR access errors, anything else `fallback`.
[[noreturn]] void throwSystemError(ErrorKind fallback, const QString &path, int errnoValue);

} // namespace lab
