#pragma once

// An exam folder made in a temporary folder, step by step, for the exam day's tests.

#include "AnsiText.h"
#include "ExamLayout.h"
#include "FileSystem.h"
#include "SampleExam.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <utime.h>

namespace labtest {

class DayFixture
{
public:
    DayFixture() : paths(dir.path() + QStringLiteral("/EXAM"))
    {
        lab::examday::createLayout(paths.root);
    }
    // Names in GBK bytes are beyond QTemporaryDir's removal, which goes by decoded names.
    ~DayFixture()
    {
        QProcess::execute(QStringLiteral("rm"),
                          {QStringLiteral("-rf"), QStringLiteral("--"), dir.path()});
    }
    DayFixture(const DayFixture &) = delete;
    DayFixture &operator=(const DayFixture &) = delete;

    QString at(const QString &relative) const { return paths.root + QLatin1Char('/') + relative; }

    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = at(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, bytes);
    }
    // GBK text with CR LF line ends.
    void writeText(const QString &relative, const QStringList &lines)
    {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += lab::toAnsi(line) + "\r\n";
        write(relative, bytes);
    }
    // Sets a file's change time `seconds` from now, so that the order of two files is plain.
    void age(const QString &relative, int seconds)
    {
        const qint64 when = QDateTime::currentSecsSinceEpoch() + seconds;
        const struct utimbuf times
        {
            time_t(when), time_t(when)
        };
        QVERIFY(::utime(lab::native(at(relative)).constData(), &times) == 0);
    }

    void writeRoster(const QStringList &lines)
    {
        writeText(QStringLiteral("prepare/ks.txt"), lines);
    }
    void writeStandardRoster()
    {
        writeRoster({QStringLiteral("010001\t张伟"), QStringLiteral("010002\t李娜"),
                     QStringLiteral("010003\t王芳")});
    }
    void writeQuestions(int count)
    {
        for (int i = 1; i <= count; ++i)
            writeText(QStringLiteral("prepare/question%1.txt").arg(i),
                      {QStringLiteral("%1. 第%1部分试题").arg(i)});
    }
    void writeMailInputs()
    {
        write(QStringLiteral("prepare/userdata.rec"), "user data\r\n");
        write(QStringLiteral("prepare/1212121212.eml"), "From: x\r\n\r\nbody\r\n");
    }
    // The answer keys and `count` examinees 010001… in grade/ (the sample exam of the grader).
    QList<lab::sample::Examinee> writeGrading(int count)
    {
        return lab::sample::makeSampleExam(paths.grade(), count);
    }

    QTemporaryDir dir;
    lab::examday::ExamPaths paths;
};

} // namespace labtest
