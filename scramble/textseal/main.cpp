#include "Form1.h"

#include "FormUi.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

#include <QDir>

namespace {

// textseal works in the current folder; --folder DIR makes DIR current first.
void enterFolder(const lab::ToolOptions &options)
{
    if (options.folderGiven && !QDir::setCurrent(options.folder))
        throw lab::LabError(lab::ErrorKind::PathNotFound, options.folder);
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runTool(
        argc, argv, QStringLiteral("textseal"),
        [](const lab::ToolOptions &options) {
            enterFolder(options);
            const int count = lab::scramble::SealTextFiles(lab::LoadScrambleKey(QString()),
                                                           [] { lab::yieldOnce(); });
            lab::printLine(lab::scramble::SealResultText(count));
        },
        [](const lab::ToolOptions &options) {
            enterFolder(options);
            return new textseal::Form1;
        });
}
