#include "ConsoleWindow.h"
#include "ServerOptions.h"

#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("server"), options, [](const lab::ToolOptions &options) {
            auto *window = new lab::server::ConsoleWindow(lab::server::consoleSettings(options));
            window->enableWeb(options.folder, lab::server::webPortOption(options));
            window->load();
            return window;
        });
}
