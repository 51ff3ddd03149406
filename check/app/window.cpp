/*
 * Exports a C-linkage entry point that opens a GraderWindow on the start folder found for check
 * and the given options.
 */
#include "GraderWindow.h"

#include "FolderBar.h"
#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("check"), options, [](const lab::ToolOptions &options) {
            return new lab::check::GraderWindow(lab::startFolder(QStringLiteral("check"), options));
        });
}
