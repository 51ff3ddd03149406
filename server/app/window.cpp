#include "ConsoleWindow.h"
#include "ServerOptions.h"

#include "FormUi.h"

#include <memory>

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(
        argc, argv, QStringLiteral("server"), options, [](const lab::ToolOptions &options) {
            // A window whose start failed goes before the application does.
            auto window =
                std::make_unique<lab::server::ConsoleWindow>(lab::server::consoleSettings(options));
            window->load();
            return window.release();
        });
}
