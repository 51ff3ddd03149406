#include "MailMark.h"
#include "ToolRunner.h"

namespace {

lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("mailmark");
    info.about = QStringLiteral(
        "The mail grader. It grades every sent mail ornel/*.eml in its folder (sender's exam "
        "number, carbon copy, subject, content) into oe2.xls in its folder, one row per mail, "
        "and notes the mails that need a look by hand.");
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, toolInfo(),
                            [](const lab::ToolOptions &options) {
                                lab::mail::GradeMails(options.folder, [](const QString &note) {
                                    lab::printLine(note);
                                });
                                lab::printLine(lab::mail::GradingDoneText);
                            });
}
