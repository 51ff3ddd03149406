#include "TextSealWindow.h"

#include "FolderBar.h"
#include "FormUi.h"
#include "ScrambleTools.h"

#include <QDir>

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("textseal"), options, [](const lab::ToolOptions &options) {
            // Without --folder: the folder last chosen in the window, else
            // the current one.
            lab::ToolOptions start = options;
            if (!start.folderGiven)
                start.folder = QDir::currentPath();
            const QString folder = lab::startFolder(QStringLiteral("textseal"), start);
            if (!folder.isEmpty())
                lab::scramble::EnterSealFolder(folder, true);
            auto *window = new lab::scramble::TextSealWindow;
            // None chosen yet: the first press asks for it.
            if (folder.isEmpty()) {
                window->folderBar->setFolder(QString(), false);
                window->ShowSealState();
            }
            return window;
        });
}
