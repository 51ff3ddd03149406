#include "Grading.h"

#include "ToolRunner.h"

int main(int argc, char **argv)
{
    using namespace lab;
    return runToolMain(argc, argv, QStringLiteral("check"), [](const ToolOptions &options) {
        const check::GradeTables tables = check::makeGradeTables();
        printLine(check::completionText(check::RunGrading(options.folder, tables)));
    });
}
