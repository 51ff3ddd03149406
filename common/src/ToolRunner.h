#pragma once

#include <QCommandLineOption>
#include <QHash>
#include <QList>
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
    // The tool's own options that were given, by their first name: the value, or an empty
    // text for an option without one.
    QHash<QString, QString> given;
    // What a window start says when the display named cannot be reached (noDisplayText).
    QString noDisplay;

    bool isSet(const QString &name) const { return given.contains(name); }
    QString value(const QString &name) const { return given.value(name); }
};

// An option of one tool beside the shared ones. With `run`, giving the option runs it on a
// QCoreApplication instead of the window or the batch job (no display needed), and the program
// exits with what it returns; without, the option is only read by the job or the window.
struct ToolCommand
{
    QCommandLineOption option;
    std::function<int(const ToolOptions &)> run = {};
};

// How a tool presents itself on its command line.
struct ToolInfo
{
    QString tool;
    // The help's paragraph: what the tool does, the files it reads and writes in its folder.
    QString about;
    bool hasBatch = true;
    // The tool's own options (see ToolCommand), e.g. the console's ports.
    QList<ToolCommand> commands = {};
    // Checks the parsed options before anything runs: a LabError it throws is the run's
    // error line (e.g. a port that is not a number).
    std::function<void(const ToolOptions &)> check = {};
    // Without hasBatch: why --batch is refused (the console's reason when empty).
    QString batchRefusal = {};
};

// The suite's version, from the build's project version.
QString suiteVersion();

// What a command line asks for.
struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString text; // the help, the version line, or the failure (without the tool's name)
    ToolOptions options;
};

// Parses the shared options (--folder DIR or --folder=DIR, --batch, -h/--help, --version)
// and the tool's own; `executableDir` is the default folder. An option no one knows, a
// --folder without its folder or a stray argument is refused with the tool's usual line.
ParsedCommandLine parseCommandLine(const ToolInfo &info, const QStringList &arguments,
                                   const QString &executableDir);

// The help text of a tool (usage, what it does, its options, its page in docs/).
QString helpText(const ToolInfo &info);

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

// Whether a window could be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool displayAvailable();
// The line a window start without a display ends with (without the tool's name).
QString noDisplayText(const ToolInfo &info);

// The main of every tool. It answers --help and --version, refuses a bad command line and,
// with --batch, runs `batchJob` once on a QCoreApplication: no window library is loaded, so
// a scripted run starts fast and needs no display. Otherwise, when a display is there, it
// hands over to the tool's window module, lib<tool>_window.so beside the executable, whose
// labRunWindow(argc, argv, options) builds the application and the window (see runWindow).
int runToolMain(int argc, char **argv, const ToolInfo &info,
                const std::function<void(const ToolOptions &)> &batchJob);
// The same for a batch job that ends with an exit status of its own (a run that ended with
// something left undone), returned when it does not throw.
int runToolMainWithStatus(int argc, char **argv, const ToolInfo &info,
                          const std::function<int(const ToolOptions &)> &batchJob);

// The entry point every window module exports.
using WindowEntry = int (*)(int argc, char **argv, const ToolOptions &options);
inline constexpr char WindowEntryName[] = "labRunWindow";

} // namespace lab
