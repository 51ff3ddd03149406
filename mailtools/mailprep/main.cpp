#include "MailPrep.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const lab::ToolInfo info{
        .tool = QStringLiteral("mailprep"),
        .about = QStringLiteral(
            "The mail folder preparer. For every line of the roster ks.txt in its folder it makes "
            "email/<ExamNumber>/ holding copies of userdata.rec and 1212121212.eml from its "
            "folder; email/ must exist, a folder that exists already stops the run.")};
    return lab::runToolMain(argc, argv, info, [](const lab::ToolOptions &options) {
        const lab::mail::MailPrepSummary summary = lab::mail::PrepareMailFolders(options.folder);
        for (const QString &line : lab::mail::preparedLines(summary))
            lab::printLine(line);
    });
}
