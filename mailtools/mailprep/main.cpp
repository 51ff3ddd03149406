#include "MailPrep.h"
#include "ToolRunner.h"

namespace {

lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("mailprep");
    info.about = QStringLiteral(
        "The mail folder preparer. For every line of the roster ks.txt in its folder it makes "
        "email/<ExamNumber>/ holding copies of userdata.rec and 1212121212.eml from its "
        "folder; email/ must exist, a folder that exists already stops the run.");
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, toolInfo(),
        [](const lab::ToolOptions &options) { lab::mail::PrepareMailFolders(options.folder); });
}
