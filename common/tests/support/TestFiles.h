#pragma once

// Small file helpers the suite's tests share.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace labtest {

// The whole content of a file, or "<missing>" when it cannot be opened.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces `path` with exactly `bytes`; a failure fails the calling test.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace labtest
