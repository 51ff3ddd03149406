/*
 * Command-line entry of the grader. It hands runToolMain the tool's description and a callback
 * that receives the options. The callback first prints a warning for each result sheet that
 * lockedSheets reports, then grades the folder, and last prints the closing lines built from the
 * summary.
 */
#include "MailMark.h"
#include "MailWorkbook.h"
#include "SheetLock.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("mailmark"),
        .about = QStringLiteral(
            "The mail grader. It grades every sent mail ornel/*.eml in its folder (sender's exam "
            "number, carbon copy, subject, content) into oe2.xls and oe2.xlsx in its folder, one "
            "row per mail, and notes the mails that need a look by hand. Setting: exam.ini (the "
            "exam subject).")};
    return lab::runToolMain(argc, argv, info, [&info](const lab::ToolOptions &options) {
        // A locked sheet only gives a warning on the error output; the grading below still starts.
        for (const QString &sheet : lab::lockedSheets(lab::mail::resultSheets(options.folder)))
            lab::printErrorLine(info.tool + QStringLiteral(": ") + lab::openSheetWarning(sheet));
        // GradeMails reports its notes through the callback, so they are printed before the
        // closing lines.
        const lab::mail::MailGradingSummary summary = lab::mail::GradeMails(
            options.folder, [](const QString &note) { lab::printLine(note); });
        for (const QString &line : lab::mail::gradingDoneLines(summary))
            lab::printLine(line);
    });
}
