#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, QStringLiteral("rosterpack"),
                            [](const lab::ToolOptions &options) {
                                lab::scramble::PackRoster(options.folder,
                                                          lab::LoadScrambleKey(options.folder));
                            });
}
