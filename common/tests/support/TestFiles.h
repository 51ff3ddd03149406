#pragma once

// Small file helpers the suite's tests share.

#include "FileSystem.h"
#include "LabError.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace labtest {

// The whole content of a file, or "<missing>" when it cannot be opened.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes `path` as exactly `bytes`, as the sample generators write their files; a failure
// fails the calling test.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    try {
        lab::writeFileInPlace(path, bytes);
    } catch (const lab::LabError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

// What a run of one of the suite's programs gave.
struct ToolRun
{
    int exitCode;
    QString out;
    QString err;

    // The stdout lines, without the empty text after the last line end.
    QStringList outLines() const
    {
        QStringList lines = out.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

// Runs build/bin/<tool> with `args` to its end.
inline ToolRun runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("LAB_BIN_DIR") + QLatin1Char('/') + tool, args);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace labtest
