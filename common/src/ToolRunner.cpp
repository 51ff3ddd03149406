/*
 * Takes a tool from its command line to its exit code. The arguments are parsed into an action
 * with its text or options; help, version and refusals are printed and end the run. Otherwise a
 * batch job or one of the tool's own commands runs under a QCoreApplication, and failing both, the
 * window module is loaded and given the options. That core application must be gone before the
 * module starts, because Qt allows one application object at a time. Failures thrown by jobs and
 * commands become one stderr line and exit code 1.
 */
#include "ToolRunner.h"

#include "LabError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <optional>

#ifndef LAB_VERSION
#error "LAB_VERSION must be defined by the build"
#endif

namespace lab {

namespace {

const QString BatchRefusal = QStringLiteral("the console runs only as a window");

QCommandLineOption folderOption()
{
    return QCommandLineOption(QStringLiteral("folder"),
                              QStringLiteral("DIR is the tool's folder, where it finds and writes "
                                             "its files (default: the folder of the program)"),
                              QStringLiteral("DIR"));
}

// A tool without a batch job still has the option, only hidden from the help: the parse then
// accepts --batch, and parseCommandLine can refuse it with the tool's own reason instead of as an
// unknown option.
QCommandLineOption batchOption(bool shown)
{
    QCommandLineOption option(QStringLiteral("batch"),
                              QStringLiteral("run the button's job once without a window; its "
                                             "texts go to stdout, a failure to stderr, exit 1"));
    if (!shown)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("show this help and exit"));
}

QCommandLineOption versionOption()
{
    return QCommandLineOption(QStringLiteral("version"),
                              QStringLiteral("show the version and exit"));
}

// The parser, the search for a refused argument and the help all take their options from here, so
// an option added here reaches all three. The order is that of the help.
QList<QCommandLineOption> allOptions(const ToolInfo &info)
{
    QList<QCommandLineOption> options = {folderOption(), batchOption(info.hasBatch)};
    for (const ToolCommand &command : info.commands)
        options.append(command.option);
    options.append(helpOption());
    options.append(versionOption());
    return options;
}

// The argument a failed parse stumbled on, as the user wrote it: the first option no one
// knows, or an option that needs a value and stands last.
std::optional<QString> refusedArgument(const QList<QCommandLineOption> &options,
                                       const QStringList &arguments)
{
    // Goes by the bare name, so one dash or two makes no difference to the search.
    auto find = [&](const QString &name) -> const QCommandLineOption * {
        for (const QCommandLineOption &option : options)
            if (option.names().contains(name))
                return &option;
        return nullptr;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--"))
            return std::nullopt;
        if (!arg.startsWith(QLatin1Char('-')) || arg.size() < 2)
            continue;
        // "--folder=DIR" gives the name "folder" with its value inline; "--folder" gives the same
        // name, and its value is the next argument.
        const QString body = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool inlineValue = body.contains(QLatin1Char('='));
        const QString name = body.section(QLatin1Char('='), 0, 0);
        const QCommandLineOption *option = find(name);
        if (!option)
            return arg;
        // The increment runs only for an option whose value stands apart, and steps over that
        // value so that it is not taken for an option. With "--folder x --nope", x is skipped and
        // "--nope" returned; with "--folder" standing last, the index passes the end and
        // "--folder" itself is returned.
        if (!option->valueName().isEmpty() && !inlineValue && ++i >= arguments.size())
            return arg;
    }
    // Nothing found to blame: the caller falls back on the parser's own error text.
    return std::nullopt;
}

// The option list that ends an "Invalid argument" line, as the tools have always shown it.
QString refusalText(const ToolInfo &info, const QString &argument)
{
    const LabError error(ErrorKind::InvalidArgument, argument,
                         info.hasBatch ? QStringLiteral("options: --folder DIR, --batch")
                                       : QString());
    return error.message();
}

// One-letter names get one dash, longer ones two: "-h, --help", or "--folder DIR" with the value's
// name.
QString optionLabel(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString label = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        label += QLatin1Char(' ') + option.valueName();
    return label;
}

// The folder of the pages: the installed copy when the program runs from an installed tree
// (<prefix>/libexec/examlab/<tool> beside <prefix>/share/doc/examlab/docs/), else the source's
// docs/.
QString docFolder()
{
    // The link names the program file itself, so the result depends neither on the working
    // directory nor on how the program was called.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString installed =
        QFileInfo(executable).absolutePath() + QStringLiteral("/../../share/doc/examlab/docs");
    // cleanPath resolves the ".." steps for display and drops a closing slash; one is put back
    // because callers append the page's name directly.
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed) + QLatin1Char('/');
    return QStringLiteral("docs/");
}

// `text` broken into lines of at most `width` characters at spaces, each but the first
// indented by `indent` spaces.
QString wrapped(const QString &text, qsizetype width, qsizetype indent)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. At width 10, "one two" (7) and "three" would make
        // 13, so "three" starts a new line. A word longer than the width is never split and stands
        // alone. The indent is not counted here: the caller takes it off the width.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines.append(line);
    return lines.join(QLatin1Char('\n') + QString(indent, QLatin1Char(' ')));
}

constexpr qsizetype HelpWidth = 79;

} // namespace

QString suiteVersion()
{
    return QStringLiteral(LAB_VERSION);
}

// The order of the checks decides which answer wins: a bad argument comes before --help, --help
// before --version, and both before the refusal of --batch. The options are filled in only after
// help and version have returned.
ParsedCommandLine parseCommandLine(const ToolInfo &info, const QStringList &arguments,
                                   const QString &executableDir)
{
    ParsedCommandLine parsed;
    const QList<QCommandLineOption> options = allOptions(info);
    QCommandLineParser parser;
    parser.addOptions(options);
    // parse() takes the first entry as the program's name, so the tool's name is put in front.
    // Unlike process(), it reports an error to the caller instead of ending the program.
    if (!parser.parse(QStringList{info.tool} + arguments)) {
        parsed.action = ParsedCommandLine::Action::Refuse;
        const std::optional<QString> refused = refusedArgument(options, arguments);
        parsed.text = refused ? refusalText(info, *refused) : parser.errorText();
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.action = ParsedCommandLine::Action::Refuse;
        parsed.text = refusalText(info, parser.positionalArguments().constFirst());
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = helpText(info);
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.text = info.tool + QLatin1Char(' ') + suiteVersion();
        return parsed;
    }

    ToolOptions &result = parsed.options;
    result.noDisplay = noDisplayText(info);
    result.batch = parser.isSet(QStringLiteral("batch"));
    result.folderGiven = parser.isSet(QStringLiteral("folder"));
    result.folder = result.folderGiven ? parser.value(QStringLiteral("folder")) : executableDir;
    // A relative folder is resolved against the working directory now, so a later change of
    // directory does not move it: from /home/lab, "../day" becomes /home/day.
    result.folder = QDir::cleanPath(QDir(result.folder).absolutePath());
    for (const ToolCommand &command : info.commands) {
        // The first name is the key whichever alias was typed, so ToolOptions::isSet() and value()
        // must be asked with that one.
        const QString name = command.option.names().constFirst();
        if (parser.isSet(name))
            result.given.insert(name, command.option.valueName().isEmpty() ? QString()
                                                                           : parser.value(name));
    }
    if (result.batch && !info.hasBatch) {
        parsed.action = ParsedCommandLine::Action::Refuse;
        parsed.text = LabError(ErrorKind::InvalidArgument, QStringLiteral("--batch"),
                               info.batchRefusal.isEmpty() ? BatchRefusal : info.batchRefusal)
                          .message();
        return parsed;
    }
    // Runs last, on finished options, and never for help, version or a refused line. Only a
    // LabError becomes a refusal; other exceptions leave this function.
    if (info.check) {
        try {
            info.check(result);
        } catch (const LabError &error) {
            parsed.action = ParsedCommandLine::Action::Refuse;
            parsed.text = error.message();
        }
    }
    return parsed;
}

QString helpText(const ToolInfo &info)
{
    QStringList usage = {QStringLiteral("[--folder DIR]")};
    if (info.hasBatch)
        usage.append(QStringLiteral("[--batch]"));
    for (const ToolCommand &command : info.commands)
        usage.append(QLatin1Char('[') + optionLabel(command.option) + QLatin1Char(']'));

    QStringList lines = {
        QStringLiteral("Usage: %1 %2").arg(info.tool, usage.join(QLatin1Char(' '))), QString(),
        wrapped(info.about, HelpWidth, 0), QString(), QStringLiteral("Options:")};
    const QList<QCommandLineOption> options = allOptions(info);
    qsizetype width = 0;
    for (const QCommandLineOption &option : options)
        width = std::max(width, optionLabel(option).size());
    for (const QCommandLineOption &option : options) {
        if (option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        // Two spaces, the label and two more put the descriptions at column width + 4, which is
        // also the indent of their further lines. With "--folder DIR" (12) as the longest label,
        // the text starts after 16 characters and has 63 left of the 79.
        lines.append(QStringLiteral("  ") + optionLabel(option).leftJustified(width + 2) +
                     wrapped(option.description(), HelpWidth - width - 4, width + 4));
    }
    lines.append(QString());
    const QString docs = docFolder();
    lines.append(QStringLiteral("Exam day, in order: %1exam-day.md").arg(docs));
    lines.append(QStringLiteral("This tool: %1%2.md").arg(docs, info.tool));
    return lines.join(QLatin1Char('\n'));
}

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printErrorLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The casts go by the object's real type, so a failure must be caught and passed by reference. A
// LabError brings its own message, and bad_alloc gets a readable text in place of what().
QString failureText(const std::exception &error)
{
    if (const auto *lab = dynamic_cast<const LabError *>(&error))
        return lab->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(error.what());
}

// Catches what derives from std::exception; anything else thrown passes through to the caller.
int runBatchJob(const QString &tool, const std::function<void()> &job)
{
    try {
        job();
    } catch (const std::exception &error) {
        printErrorLine(tool + QStringLiteral(": ") + failureText(error));
        return 1;
    }
    return 0;
}

void yieldOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool displayAvailable()
{
    // A variable that is set but empty counts as missing. Only the environment is read and no
    // connection is tried, so a true answer does not promise that the display can be reached.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QString noDisplayText(const ToolInfo &info)
{
    return info.hasBatch
               ? QStringLiteral("no display: start it in a desktop session, or use --batch")
               : QStringLiteral("no display: start it in a desktop session");
}

int runToolMain(int argc, char **argv, const ToolInfo &info,
                const std::function<void(const ToolOptions &)> &batchJob)
{
    // The wrapper supplies the status 0 for a job that has none; a throw still ends as 1 through
    // runBatchJob.
    return runToolMainWithStatus(argc, argv, info, [&](const ToolOptions &options) {
        batchJob(options);
        return 0;
    });
}

int runToolMainWithStatus(int argc, char **argv, const ToolInfo &info,
                          const std::function<int(const ToolOptions &)> &batchJob)
{
    // Declared outside the block because the window needs the options after the core application
    // has been destroyed.
    ParsedCommandLine parsed;
    {
        // Qt Core only: help, version, option errors and the batch job need no display.
        QCoreApplication app(argc, argv);
        app.setApplicationName(info.tool);
        app.setApplicationVersion(suiteVersion());
        QStringList arguments = app.arguments().mid(1);
        // "-platform NAME" is the window toolkit's own option; it reads it itself.
        const qsizetype platform = arguments.indexOf(QStringLiteral("-platform"));
        // Only a complete pair is taken out: "-platform offscreen --batch" leaves "--batch", while
        // a "-platform" without a name stays for the parser to judge. The copy alone is changed;
        // argv still carries the pair to the window.
        const bool platformGiven = platform >= 0 && platform + 1 < arguments.size();
        if (platformGiven)
            arguments.remove(platform, 2);
        parsed = parseCommandLine(info, arguments, QCoreApplication::applicationDirPath());
        switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
        case ParsedCommandLine::Action::Version:
            printLine(parsed.text);
            return 0;
        case ParsedCommandLine::Action::Refuse:
            printErrorLine(info.tool + QStringLiteral(": ") + parsed.text);
            return 1;
        case ParsedCommandLine::Action::Run:
            break;
        }
        if (parsed.options.batch) {
            int code = 0;
            // runBatchJob takes a job without a result, so the status comes out through the
            // captured `code`. A nonzero return here means that the job threw and its failure is
            // already printed.
            if (runBatchJob(info.tool, [&] { code = batchJob(parsed.options); }) != 0)
                return 1;
            return code;
        }
        // Reached only without --batch, which therefore wins over a command. Of several given
        // commands with `run`, the first in the order of info.commands runs and the others do not.
        for (const ToolCommand &command : info.commands) {
            if (command.run && parsed.options.isSet(command.option.names().constFirst())) {
                int code = 1;
                if (runBatchJob(info.tool, [&] { code = command.run(parsed.options); }) != 0)
                    return 1;
                return code;
            }
        }
        // A platform named on the command line skips the test, since it may need no display, as
        // "offscreen" does.
        if (!platformGiven && !displayAvailable()) {
            printErrorLine(info.tool + QStringLiteral(": ") + noDisplayText(info));
            return 1;
        }
    }
    // No application object exists any more: the module makes its own, with widgets.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // For a tool "roster" in /opt/lab this is /opt/lab/libroster_window.so. A link to the program
    // from elsewhere still leads to the real folder.
    const QString modulePath = QFileInfo(executable).absolutePath() + QStringLiteral("/lib") +
                               info.tool + QStringLiteral("_window.so");
    if (!QFileInfo::exists(modulePath)) {
        printErrorLine(info.tool + QStringLiteral(": ") +
                       failureText(LabError(ErrorKind::FileNotFound, modulePath,
                                            QStringLiteral("the window of %1").arg(info.tool))));
        return 1;
    }
    QLibrary module(modulePath);
    // resolve() loads the library first, so null means either that it could not be loaded or that
    // it lacks the symbol; errorString() tells which. The cast is unchecked: after a change to
    // WindowEntry or ToolOptions, the program and its modules must be built again together.
    const auto entry = reinterpret_cast<WindowEntry>(module.resolve(WindowEntryName));
    if (!entry) {
        printErrorLine(
            info.tool + QStringLiteral(": ") +
            failureText(LabError(ErrorKind::OpenFailed, modulePath, module.errorString())));
        return 1;
    }
    return entry(argc, argv, parsed.options);
}

} // namespace lab
