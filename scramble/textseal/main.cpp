#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, QStringLiteral("textseal"),
                            [](const lab::ToolOptions &options) {
                                lab::scramble::EnterSealFolder(options.folder, options.folderGiven);
                                const int count = lab::scramble::SealTextFiles(
                                    lab::LoadScrambleKey(QString()), [] { lab::yieldOnce(); });
                                lab::printLine(lab::scramble::SealResultText(count));
                            });
}
