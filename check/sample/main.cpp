/*
 * Checks the command line, then writes a sample exam into the given folder, creating it if needed,
 * as a batch job whose result becomes the exit code.
 */
#include "SampleExam.h"

#include "ToolRunner.h"

#include <QCoreApplication>
#include <QDir>

// make-sample-exam N DIR [SEED]: writes an exam of N examinees into DIR for the grader.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool countOk = false;
    const int count = args.value(0).toInt(&countOk);
    // Starts as true because the seed may be left out; only a seed that was given and can't be
    // read makes it false.
    bool seedOk = true;
    const quint32 seed = args.size() > 2 ? args[2].toUInt(&seedOk) : 1;
    // With no arguments value(0) is an empty string, which fails as a number. Everything is
    // checked before the job starts, so a wrong call writes nothing.
    if (args.size() < 2 || args.size() > 3 || !countOk || count < 0 || !seedOk) {
        lab::printErrorLine(QStringLiteral("usage: make-sample-exam N DIR [SEED]"));
        return 2;
    }
    return lab::runBatchJob(QStringLiteral("make-sample-exam"), [&] {
        const QString folder = QDir(args[1]).absolutePath();
        lab::sample::makeFolders(folder);
        lab::sample::makeSampleExam(folder, count, seed);
        lab::printLine(QStringLiteral("%1 examinees written to %2").arg(count).arg(folder));
    });
}
