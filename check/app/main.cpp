#include "ExamData.h"
#include "ExamDataCommands.h"
#include "Grading.h"

#include "ToolRunner.h"

#include <QByteArrayView>
#include <QCoreApplication>

namespace {

// check --verify [--folder DIR]: the dry run, without a window; exit 1 when a folder would
// stop grading, exam.ini has a malformed entry, or the run cannot start.
int runVerify(int argc, char **argv)
{
    using namespace lab;
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("check"));
    ToolOptions options =
        parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());
    options.rest.removeAll(QStringLiteral("--verify"));
    qsizetype failures = 0;
    const int code = runBatchJob(QStringLiteral("check"), [&] {
        refuseUnknownArguments(options);
        // A malformed exam.ini stops every grading run: each entry is listed, and the folders
        // are then checked against the built-in tables.
        const QList<LabError> faults = examDataFaults(options.folder);
        for (const LabError &fault : faults)
            printLine(fault.message());
        const check::GradeTables tables = faults.isEmpty()
                                              ? check::loadGradeTables(options.folder)
                                              : check::makeGradeTables(builtInExamData());
        const check::VerifyReport report = check::VerifyGrading(options.folder, tables);
        for (const QString &line : check::verifyReportLines(report))
            printLine(line);
        failures = report.failures.size() + faults.size();
    });
    return code != 0 || failures > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace lab;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Preparing exam.ini needs no window, as a batch run does not.
    if (check::isExamDataCommand(arguments)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("check"));
        const ToolOptions options =
            parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());
        return runBatchJob(QStringLiteral("check"), [&] { check::runExamDataCommand(options); });
    }
    if (arguments.contains(QStringLiteral("--verify")))
        return runVerify(argc, argv);
    return runToolMain(argc, argv, QStringLiteral("check"), [](const ToolOptions &options) {
        const check::GradeTables tables = check::loadGradeTables(options.folder);
        printLine(check::completionText(check::RunGrading(options.folder, tables)));
    });
}
