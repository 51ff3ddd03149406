#include "LabError.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstring>

namespace lab {

QString errorKindText(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileNotFound:
        return QStringLiteral("File not found");
    case ErrorKind::PathNotFound:
        return QStringLiteral("Path not found");
    case ErrorKind::PathFileAccess:
        return QStringLiteral("Path/File access error");
    case ErrorKind::InputPastEnd:
        return QStringLiteral("Input past end of file");
    case ErrorKind::SubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case ErrorKind::Overflow:
        return QStringLiteral("Overflow");
    case ErrorKind::InvalidArgument:
        return QStringLiteral("Invalid argument");
    case ErrorKind::OpenFailed:
        return QStringLiteral("Cannot open file");
    case ErrorKind::WriteFailed:
        return QStringLiteral("Cannot write file");
    case ErrorKind::DeleteFailed:
        return QStringLiteral("Cannot delete file");
    case ErrorKind::RenameFailed:
        return QStringLiteral("Cannot rename file");
    case ErrorKind::SocketFailed:
        return QStringLiteral("Socket operation failed");
    }
    return QStringLiteral("Error");
}

LabError::LabError(ErrorKind kind, QString item, QString detail)
    : m_kind(kind), m_item(std::move(item)), m_detail(std::move(detail)), m_what(message().toUtf8())
{
}

QString LabError::message() const
{
    // Names are shown as a person reads them, and the line stays one line.
    QString text = errorKindText(m_kind) + QStringLiteral(": ") + shownItem(m_item);
    if (!m_detail.isEmpty())
        text += QStringLiteral(" (") + shownItem(m_detail) + QLatin1Char(')');
    return text;
}

LabError &LabError::at(QString file, int line)
{
    m_file = std::move(file);
    m_line = line;
    return *this;
}

LabError &LabError::withSystemCode(int code)
{
    m_code = code;
    return *this;
}

LabError &LabError::madeFrom(QString examineeFile)
{
    m_examineeFile = std::move(examineeFile);
    return *this;
}

LabError LabError::reworded(QString item, QString detail) const
{
    LabError error(m_kind, std::move(item), std::move(detail));
    error.m_file = file();
    error.m_line = m_line;
    error.m_code = m_code;
    error.m_examineeFile = m_examineeFile;
    return error;
}

void throwSystemError(ErrorKind fallback, const QString &path, int errnoValue)
{
    const QString detail = systemErrorText(errnoValue);
    if (errnoValue == ENOENT) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash < 0    ? QStringLiteral(".")
                               : slash == 0 ? QStringLiteral("/")
                                            : path.left(slash);
        const bool parentExists = entryIsFolder(parent);
        throw LabError(parentExists ? ErrorKind::FileNotFound : ErrorKind::PathNotFound, path)
            .withSystemCode(errnoValue);
    }
    if (errnoValue == ENOTDIR)
        throw LabError(ErrorKind::PathNotFound, path, detail).withSystemCode(errnoValue);
    if (errnoValue == EISDIR)
        throw LabError(ErrorKind::PathFileAccess, path, detail).withSystemCode(errnoValue);
    // Opened without following links: the name is a symbolic link.
    if (errnoValue == ELOOP)
        throw LabError(ErrorKind::PathFileAccess, path,
                       QStringLiteral("a symbolic link, not followed"))
            .withSystemCode(errnoValue);
    throw LabError(fallback, path, detail).withSystemCode(errnoValue);
}

} // namespace lab
