/*
 * Entry point of the preparer's window. Exported with C linkage under an unmangled name, it gives
 * runWindow a factory that builds the window on the start folder.
 */
#include "MailPrepWindow.h"

#include "FolderBar.h"
#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("mailprep"), options,
                          [](const lab::ToolOptions &options) {
                              return new lab::mail::MailPrepWindow(
                                  lab::startFolder(QStringLiteral("mailprep"), options));
                          });
}
