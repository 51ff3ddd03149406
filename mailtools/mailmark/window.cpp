/*
 * Entry point of the grader's window. It has C linkage, so its exported name is not mangled, and
 * gives runWindow a factory that builds the window on the start folder.
 */
#include "MailGraderWindow.h"

#include "FolderBar.h"
#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("mailmark"), options,
                          [](const lab::ToolOptions &options) {
                              return new lab::mail::MailGraderWindow(
                                  lab::startFolder(QStringLiteral("mailmark"), options));
                          });
}
