#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

namespace {

lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("questionpack");
    info.about = QStringLiteral(
        "The question packer. It scrambles question1.txt ... question4.txt in its folder into "
        "question1.sys ... question4.sys for the exam workstations; a missing question file "
        "gives an empty .sys. Setting: scramble.ini (ScrambleKey).");
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, toolInfo(),
                            [](const lab::ToolOptions &options) {
                                lab::scramble::PackQuestions(options.folder,
                                                             lab::LoadScrambleKey(options.folder));
                            });
}
