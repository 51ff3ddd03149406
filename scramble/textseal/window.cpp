#include "TextSealWindow.h"

#include "FolderBar.h"
#include "FormUi.h"

#include "ScrambleTools.h"
#include <QDir>

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("textseal"), options,
                          [](const lab::ToolOptions &options) {
                              // Without --folder: the folder last chosen in the window, else
                              // the current one.
                              lab::ToolOptions start = options;
                              if (!start.folderGiven)
                                  start.folder = QDir::currentPath();
                              lab::scramble::EnterSealFolder(
                                  lab::startFolder(QStringLiteral("textseal"), start), true);
                              return new lab::scramble::TextSealWindow;
                          });
}
