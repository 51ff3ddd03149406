#include "ExamDataCommands.h"
#include "Grading.h"

#include "ToolRunner.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    using namespace lab;
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        // Preparing exam.ini needs no window, as a batch run does not.
        if (check::isExamDataCommand(arguments)) {
            QCoreApplication app(argc, argv);
            app.setApplicationName(QStringLiteral("check"));
            const ToolOptions options =
                parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());
            return runBatchJob(QStringLiteral("check"),
                               [&] { check::runExamDataCommand(options); });
        }
    }
    return runToolMain(argc, argv, QStringLiteral("check"), [](const ToolOptions &options) {
        const check::GradeTables tables = check::loadGradeTables(options.folder);
        printLine(check::completionText(check::RunGrading(options.folder, tables)));
    });
}
