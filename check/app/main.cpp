#include "Grading.h"

#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("check"),
        .about = QStringLiteral(
            "The theory grader. It reads the answer keys answer1.db and answer2.db in its folder, "
            "grades every answer folder result/<ExamNumber><name>/ (answer.tmp, the saved pages "
            "and pictures, email.db of the mail folder result/<ExamNumber>/) and writes one row "
            "per examinee to check.xls in its folder. Settings: check.ini (ExamMailDomain), "
            "scramble.ini (ScrambleKey).")};
    using namespace lab;
    return runToolMain(argc, argv, info, [](const ToolOptions &options) {
        const check::GradeTables tables = check::makeGradeTables();
        printLine(check::completionText(check::RunGrading(options.folder, tables)));
    });
}
