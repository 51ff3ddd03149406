#pragma once

#include "ExamLayout.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace lab::examday {

// The path of another program of the suite: beside this one (the build's bin/, the package's
// lib/examlab/), else on the PATH (unpack-answers is in bin/). Empty when there is none.
QString companionProgram(const QString &name);

// unpack-answers over archives/ into grade/ as its own process: each line it prints is passed
// on as it comes, with the count of archives done of those there were at the start.
class UnpackRun : public QObject
{
    Q_OBJECT

public:
    explicit UnpackRun(const ExamPaths &paths, QObject *parent = nullptr);

    // Starts it; false (with failed() emitted) when the program is not found.
    bool start();
    int total() const { return m_total; }

signals:
    void line(const QString &text);
    void progress(int done, int total);
    // Every archive unpacked (exit 0).
    void succeeded(const QString &summary);
    // What stopped it or failed, in Chinese, then the program's own lines.
    void failed(const QString &text);

private:
    void readOutput();
    void finish(int code, QProcess::ExitStatus status);

    ExamPaths m_paths;
    QProcess m_process;
    QByteArray m_pending;
    QString m_summary;
    int m_total = 0;
    int m_done = 0;
};

// The Chinese text of unpack-answers' end: its exit code and what it wrote on stderr.
QString unpackFailureText(int exitCode, const QString &errors, const QString &summary);

} // namespace lab::examday
