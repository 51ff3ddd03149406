#include "Grading.h"

#include "ToolRunner.h"

#include <QByteArrayView>
#include <QCoreApplication>

namespace {

// check --verify [--folder DIR]: the dry run, without a window; exit 1 when a folder would
// stop grading (or the run cannot start).
int runVerify(int argc, char **argv)
{
    using namespace lab;
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("check"));
    ToolOptions options =
        parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());
    options.rest.removeAll(QStringLiteral("--verify"));
    int failures = 0;
    const int code = runBatchJob(QStringLiteral("check"), [&] {
        refuseUnknownArguments(options);
        const check::VerifyReport report =
            check::VerifyGrading(options.folder, check::makeGradeTables());
        for (const QString &line : check::verifyReportLines(report))
            printLine(line);
        failures = int(report.failures.size());
    });
    return code != 0 || failures > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace lab;
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--verify")
            return runVerify(argc, argv);
    }
    return runToolMain(argc, argv, QStringLiteral("check"), [](const ToolOptions &options) {
        const check::GradeTables tables = check::makeGradeTables();
        printLine(check::completionText(check::RunGrading(options.folder, tables)));
    });
}
