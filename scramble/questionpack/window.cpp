#include "Form1.h"

#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv)
{
    return lab::runWindow(argc, argv, QStringLiteral("questionpack"),
                          [](const lab::ToolOptions &options) {
                              return new questionpack::Form1(options.folder);
                          });
}
