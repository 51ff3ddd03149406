#include "AuditLog.h"

#include "AnsiText.h"
#include "SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lab::server {

namespace {

QString systemReason(int error)
{
    return systemErrorText(error);
}

} // namespace

QString auditTimeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool AuditLog::append(const QDateTime &when, const QString &text, QString *failure) const
{
    const QByteArray line =
        toAnsi(QString(auditTimeText(when) + QStringLiteral("  ") + text)) + "\r\n";
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *failure = QStringLiteral("Cannot open %1 (%2)").arg(m_path, systemReason(errno));
        return false;
    }
    // One write with O_APPEND puts the line at the end as a whole; a short write is
    // continued, and anything short of the whole line is a failure.
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            *failure = QStringLiteral("Cannot write %1 (%2)").arg(m_path, systemReason(error));
            return false;
        }
        written += n;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        *failure = QStringLiteral("Cannot write %1 (%2)").arg(m_path, systemReason(errno));
        return false;
    }
    return true;
}

} // namespace lab::server
