#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("textseal"),
        .about = QStringLiteral(
            "The text sealer. It scrambles every *.txt file of the folder it works in (its "
            "current folder; --folder DIR makes DIR current first) in place; a second run "
            "restores them. Setting: scramble.ini of that folder (ScrambleKey).")};
    return lab::runToolMain(argc, argv, info, [](const lab::ToolOptions &options) {
        lab::scramble::EnterSealFolder(options.folder, options.folderGiven);
        lab::scramble::SealCount before;
        const int count = lab::scramble::SealTextFiles(
            lab::LoadScrambleKey(QString()), [] { lab::yieldOnce(); }, &before);
        lab::printLine(lab::scramble::SealResultText(count, before));
    });
}
