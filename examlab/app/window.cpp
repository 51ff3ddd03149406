/*
 * Exports a window entry point with an unmangled C name, which gives lab::runWindow a factory that
 * builds the ExamDayWindow on the heap.
 */
#include "ExamDayWindow.h"

#include "FormUi.h"

extern "C" Q_DECL_EXPORT int labRunWindow(int argc, char **argv, const lab::ToolOptions &options)
{
    return lab::runWindow(argc, argv, QStringLiteral("examlab"), options,
                          [](const lab::ToolOptions &options) {
                              return new lab::examday::ExamDayWindow(
                                  options.folderGiven ? options.folder : QString());
                          });
}
