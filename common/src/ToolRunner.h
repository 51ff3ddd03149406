#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lab {

// What every tool takes from its command line.
struct ToolOptions
{
    QString folder; // the AppFolder: --folder DIR, else the folder of the executable
    bool folderGiven = false;
    bool batch = false; // --batch: run the button's job once, no window
    QStringList rest;   // arguments this parser does not know, in order
};

// Parses --folder DIR (or --folder=DIR) and --batch; `executableDir` is the default folder.
ToolOptions parseToolOptions(const QStringList &arguments, const QString &executableDir);

// One UTF-8 line on standard output, flushed at once.
void printLine(const QString &text);
// One UTF-8 line on standard error, flushed at once.
void printErrorLine(const QString &text);

// Runs `job` once and returns the exit code: 0 when it ends normally; 1 after printing the
// failure on one stderr line "<tool>: <failure>" when it throws.
int runBatchJob(const QString &tool, const std::function<void()> &job);

// The text of a failure caught at a tool's boundary.
QString failureText(const std::exception &error);

// Runs the pending events once and returns.
void yieldOnce();

// Throws InvalidArgument naming the first argument of `options` that no tool option took.
void refuseUnknownArguments(const ToolOptions &options);

// The main of every tool but server. With --batch it runs `batchJob` once on a
// QCoreApplication; no window library is loaded, so a scripted run starts fast. Otherwise it
// hands over to the tool's window module, lib<tool>_window.so beside the executable, whose
// labRunWindow(argc, argv) builds the application and the window (see runWindow).
int runToolMain(int argc, char **argv, const QString &tool,
                const std::function<void(const ToolOptions &)> &batchJob);

// The entry point every window module exports.
using WindowEntry = int (*)(int argc, char **argv);
inline constexpr char WindowEntryName[] = "labRunWindow";

} // namespace lab
