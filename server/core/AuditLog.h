#pragma once

#include <QDateTime>
#include <QString>

namespace lab::server {

// server.log in the console's folder: one line per event, in the ANSI code page (GBK) like
// server.ini, each line ending in CR LF. Every line is handed to the system as soon as it is
// made, so that it survives a crash or a reset of the console; the file is opened for each
// line, so a log moved away or removed while the console runs is started afresh.
class AuditLog
{
public:
    explicit AuditLog(QString path) : m_path(std::move(path)) {}

    // Appends "<date> <time>  <text>" with `text` as it is (the caller keeps line ends out of
    // it). Returns false, with the reason in `failure`, when the line could not be written
    // whole.
    bool append(const QDateTime &when, const QString &text, QString *failure) const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// How a moment is written at the start of a line of server.log.
QString auditTimeText(const QDateTime &when);

} // namespace lab::server
