#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

namespace {

lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("rosterpack");
    info.about = QStringLiteral(
        "The roster packer. It scrambles the roster ks.txt in its folder into ks.db, which "
        "the exam workstations read, dropping every space. Setting: scramble.ini "
        "(ScrambleKey).");
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, toolInfo(),
                            [](const lab::ToolOptions &options) {
                                lab::scramble::PackRoster(options.folder,
                                                          lab::LoadScrambleKey(options.folder));
                            });
}
