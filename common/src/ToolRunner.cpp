#include "ToolRunner.h"

#include "LabError.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace lab {

ToolOptions parseToolOptions(const QStringList &arguments, const QString &executableDir)
{
    ToolOptions options;
    options.folder = executableDir;
    const QString folderFlag = QStringLiteral("--folder");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--batch")) {
            options.batch = true;
        } else if (arg == folderFlag && i + 1 < arguments.size()) {
            options.folder = arguments[++i];
            options.folderGiven = true;
        } else if (arg.startsWith(folderFlag + QLatin1Char('='))) {
            options.folder = arg.mid(folderFlag.size() + 1);
            options.folderGiven = true;
        } else {
            options.rest.append(arg);
        }
    }
    options.folder = QDir::cleanPath(QDir(options.folder).absolutePath());
    return options;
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

QString failureText(const std::exception &error)
{
    if (const auto *lab = dynamic_cast<const LabError *>(&error))
        return lab->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(error.what());
}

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

void refuseUnknownArguments(const ToolOptions &options)
{
    if (!options.rest.isEmpty())
        throw LabError(ErrorKind::InvalidArgument, options.rest.first(),
                       QStringLiteral("options: --folder DIR, --batch"));
}

int runToolMain(int argc, char **argv, const QString &tool,
                const std::function<void(const ToolOptions &)> &batchJob)
{
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        batch = batch || QByteArrayView(argv[i]) == "--batch";
    if (batch) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(tool);
        const ToolOptions options =
            parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());
        return runBatchJob(tool, [&] {
            refuseUnknownArguments(options);
            batchJob(options);
        });
    }
    // No application object exists yet: the module makes its own, with widgets.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString modulePath = QFileInfo(executable).absolutePath() + QStringLiteral("/lib") +
                               tool + QStringLiteral("_window.so");
    if (!QFileInfo::exists(modulePath)) {
        printErrorLine(tool + QStringLiteral(": ") +
                       failureText(LabError(ErrorKind::FileNotFound, modulePath,
                                            QStringLiteral("the window of %1").arg(tool))));
        return 1;
    }
    QLibrary module(modulePath);
    const auto entry = reinterpret_cast<WindowEntry>(module.resolve(WindowEntryName));
    if (!entry) {
        printErrorLine(tool + QStringLiteral(": ") +
                       failureText(LabError(ErrorKind::OpenFailed, modulePath, module.errorString())));
        return 1;
    }
    return entry(argc, argv);
}

} // namespace lab
