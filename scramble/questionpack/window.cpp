#include "QuestionPackWindow.h"

#include "FolderBar.h"
#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("questionpack"), options,
                          [](const lab::ToolOptions &options) {
                              return new lab::scramble::QuestionPackWindow(
                                  lab::startFolder(QStringLiteral("questionpack"), options));
                          });
}
