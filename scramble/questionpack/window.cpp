#include "Form1.h"

#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("questionpack"), options,
                          [](const lab::ToolOptions &options) {
                              return new questionpack::Form1(options.folder);
                          });
}
