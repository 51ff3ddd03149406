#include "MailMark.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runToolMain(argc, argv, QStringLiteral("mailmark"),
                            [](const lab::ToolOptions &options) {
                                lab::mail::GradeMails(options.folder, [](const QString &note) {
                                    lab::printLine(note);
                                });
                                lab::printLine(lab::mail::GradingDoneText);
                            });
}
