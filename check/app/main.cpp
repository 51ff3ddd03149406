#include "Form1.h"
#include "Grading.h"

#include "FormUi.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    using namespace lab;
    return runTool(
        argc, argv, QStringLiteral("check"),
        [](const ToolOptions &options) {
            const check::GradeTables tables = check::makeGradeTables();
            printLine(check::completionText(check::RunGrading(options.folder, tables)));
        },
        [](const ToolOptions &options) -> QWidget * { return new check::Form1(options.folder); });
}
