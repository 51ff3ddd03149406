#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("rosterpack"),
        .about = QStringLiteral(
            "The roster packer. It scrambles the roster ks.txt in its folder into ks.db, which "
            "the exam workstations read, dropping every space. Setting: scramble.ini "
            "(ScrambleKey).")};
    return lab::runToolMain(argc, argv, info, [](const lab::ToolOptions &options) {
        const auto result =
            lab::scramble::PackRoster(options.folder, lab::LoadScrambleKey(options.folder));
        for (const QString &line : lab::scramble::RosterPackLines(result))
            lab::printLine(line);
    });
}
