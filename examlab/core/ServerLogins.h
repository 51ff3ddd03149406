#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lab::examday {

// One registration the console wrote into server.log.
struct LoginEntry
{
    qsizetype line = 0; // 1-based
    QString when;       // the line's date and time, as written
    QString examNumber;
    QString name;
    QString address;
};

// What server.log tells: the registrations and whether the console is running by its last
// start or end line. The log is read as far as it can be: lines of another form, a last line
// cut short and bytes that are no text are passed over and counted, never a failure.
struct ServerLogReading
{
    bool present = false;
    QString failure; // why an existing log could not be read at all (then nothing else is set)
    QList<LoginEntry> logins;
    // The last start line ("开始接受登录…") comes after the last end line ("退出系统",
    // "监控端因故障结束…"): a console that crashed keeps looking as running here.
    bool runningByLog = false;
    QString lastWhen; // the date and time of the last line that had one
    qsizetype lines = 0;
    qsizetype unread = 0; // lines not understood (other formats, cut short)
};

// The log's bytes: GBK as the console writes them, UTF-8 where they read as such, CR LF or LF.
ServerLogReading parseServerLog(const QByteArray &bytes);
// Reads `path`; a missing file gives present false.
ServerLogReading readServerLog(const QString &path);

} // namespace lab::examday
