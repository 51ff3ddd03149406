#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

namespace {

lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("textseal");
    info.about = QStringLiteral(
        "The text sealer. It scrambles every *.txt file of the folder it works in (its "
        "current folder; --folder DIR makes DIR current first) in place; a second run "
        "restores them. Setting: scramble.ini of that folder (ScrambleKey).");
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, toolInfo(),
                            [](const lab::ToolOptions &options) {
                                lab::scramble::EnterSealFolder(options.folder, options.folderGiven);
                                const int count = lab::scramble::SealTextFiles(
                                    lab::LoadScrambleKey(QString()), [] { lab::yieldOnce(); });
                                lab::printLine(lab::scramble::SealResultText(count));
                            });
}
