#include "Form1.h"

#include "FormUi.h"
#include "MailMark.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runTool(
        argc, argv, QStringLiteral("mailmark"),
        [](const lab::ToolOptions &options) {
            lab::mail::GradeMails(options.folder,
                                  [](const QString &note) { lab::printLine(note); });
            lab::printLine(lab::mail::GradingDoneText);
        },
        [](const lab::ToolOptions &options) { return new mailmark::Form1(options.folder); });
}
