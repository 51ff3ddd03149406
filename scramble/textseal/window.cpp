#include "TextSealWindow.h"

#include "FormUi.h"
#include "ScrambleTools.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("textseal"), options,
                          [](const lab::ToolOptions &options) {
                              lab::scramble::EnterSealFolder(options.folder, options.folderGiven);
                              return new lab::scramble::TextSealWindow;
                          });
}
