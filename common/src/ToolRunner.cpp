#include "ToolRunner.h"

#include "LabError.h"

#include <QCoreApplication>
#include <QDir>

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

} // namespace lab
