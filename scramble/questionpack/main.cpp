#include "Form1.h"

#include "FormUi.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runTool(
        argc, argv, QStringLiteral("questionpack"),
        [](const lab::ToolOptions &options) {
            lab::scramble::PackQuestions(options.folder, lab::LoadScrambleKey(options.folder));
        },
        [](const lab::ToolOptions &options) { return new questionpack::Form1(options.folder); });
}
