#include "Form1.h"

#include "FormUi.h"
#include "MailPrep.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runTool(
        argc, argv, QStringLiteral("mailprep"),
        [](const lab::ToolOptions &options) { lab::mail::PrepareMailFolders(options.folder); },
        [](const lab::ToolOptions &options) { return new mailprep::Form1(options.folder); });
}
