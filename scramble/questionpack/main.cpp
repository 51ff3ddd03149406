#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("questionpack"),
        .about = QStringLiteral(
            "The question packer. It scrambles question1.txt ... question4.txt in its folder into "
            "question1.sys ... question4.sys for the exam workstations; a missing question file "
            "gives an empty .sys. Setting: scramble.ini (ScrambleKey).")};
    return lab::runToolMain(argc, argv, info, [](const lab::ToolOptions &options) {
        lab::scramble::PackQuestions(options.folder, lab::LoadScrambleKey(options.folder));
        const auto result = lab::scramble::DescribePackedQuestions(options.folder);
        for (const QString &line : lab::scramble::QuestionPackLines(options.folder, result))
            lab::printLine(line);
    });
}
