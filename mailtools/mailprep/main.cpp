#include "MailPrep.h"
#include "ToolRunner.h"

int main(int argc, char **argv)
{
    return lab::runToolMain(
        argc, argv, QStringLiteral("mailprep"),
        [](const lab::ToolOptions &options) { lab::mail::PrepareMailFolders(options.folder); });
}
