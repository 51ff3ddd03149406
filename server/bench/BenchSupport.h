#pragma once

// What the console's benchmark drivers share: clocks, the process's memory, and a line to the
// script that reads them.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>

namespace lab::server::bench {

// Nanoseconds of `clock` (CLOCK_MONOTONIC, or a thread's or the process's CPU clock).
inline qint64 clockNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A "<field>: N kB" figure of /proc/self/status (VmRSS, VmHWM); -1 when it cannot be read.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One line on stdout, flushed at once: the benchmark script reads it as it comes.
inline void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace lab::server::bench
