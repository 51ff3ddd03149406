#include "ConsoleWindow.h"
#include "ServerOptions.h"

#include "FolderBar.h"
#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("server"), options, [](const lab::ToolOptions &options) {
            lab::ToolOptions start = options;
            start.folder = lab::startFolder(QStringLiteral("server"), options);
            auto *window = new lab::server::ConsoleWindow(lab::server::consoleSettings(start));
            // A console that could not start (its ports taken, server.ini missing) ends after
            // its box.
            if (!window->load()) {
                delete window;
                return static_cast<lab::server::ConsoleWindow *>(nullptr);
            }
            return window;
        });
}
