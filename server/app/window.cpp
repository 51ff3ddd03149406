#include "ConsoleWindow.h"
#include "ServerOptions.h"

#include "FolderBar.h"
#include "FormUi.h"

#include <QDir>
#include <memory>

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("server"), options, [](const lab::ToolOptions &options) {
            lab::ToolOptions start = options;
            start.folder = lab::startFolder(QStringLiteral("server"), options);
            // The console reads server.ini at its start: a folder nobody chose is asked for
            // first, and without one the console does not start.
            if (start.folder.isEmpty()) {
                start.folder = lab::chooseFolder(
                    nullptr, QStringLiteral("上机考试监控端：选择 server.ini 所在的文件夹"),
                    QDir::homePath());
                if (start.folder.isEmpty()) {
                    lab::printErrorLine(QStringLiteral("server: no folder chosen"));
                    return static_cast<lab::server::ConsoleWindow *>(nullptr);
                }
                lab::rememberFolder(QStringLiteral("server"), start.folder);
            }
            auto *window = new lab::server::ConsoleWindow(lab::server::consoleSettings(start));
            window->enableWeb(start.folder, lab::server::webPortOption(options));
            // A console that could not start (its ports taken, server.ini missing) ends after
            // its box.
            if (!window->load()) {
                delete window;
                return static_cast<lab::server::ConsoleWindow *>(nullptr);
            }
            return window;
        });
}
