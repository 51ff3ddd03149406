#include "Form1.h"

#include "FormUi.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runTool(
        argc, argv, QStringLiteral("rosterpack"),
        [](const lab::ToolOptions &options) {
            lab::scramble::PackRoster(options.folder, lab::LoadScrambleKey(options.folder));
        },
        [](const lab::ToolOptions &options) { return new rosterpack::Form1(options.folder); });
}
