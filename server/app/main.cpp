#include "Form1.h"

#include "FormUi.h"
#include "ToolRunner.h"

#include <QApplication>

#include <optional>

namespace {

const QString Tool = QStringLiteral("server");

// The value of "--name N" or "--name=N" as a port number 1 to 65535.
std::optional<quint16> portOption(const QStringList &rest, const QString &name, quint16 fallback,
                                  QString *error)
{
    std::optional<quint16> port = fallback;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        QString value;
        if (rest[i] == name && i + 1 < rest.size())
            value = rest[++i];
        else if (rest[i].startsWith(name + QLatin1Char('=')))
            value = rest[i].mid(name.size() + 1);
        else if (rest[i] == name)
            value = QString();
        else
            continue;
        bool ok = false;
        const uint number = value.toUInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            *error = QStringLiteral("Invalid argument: %1 (%2)").arg(name, value);
            return std::nullopt;
        }
        port = quint16(number);
    }
    return port;
}

bool knownOption(const QString &arg)
{
    for (const char *name : {"--login-port", "--notice-port"}) {
        const QLatin1String option(name);
        if (arg == option || arg.startsWith(option + QLatin1Char('=')))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    lab::quietStartupNotes();
    QApplication app(argc, argv);
    app.setApplicationName(Tool);
    const lab::ToolOptions options =
        lab::parseToolOptions(app.arguments().mid(1), QCoreApplication::applicationDirPath());

    // The console has no job to run once and end: a script must not find it waiting in a window.
    if (options.batch) {
        lab::printErrorLine(Tool + QStringLiteral(": Invalid argument: --batch (the console runs only as a window)"));
        return 1;
    }
    QString error;
    for (qsizetype i = 0; i < options.rest.size(); ++i) {
        const QString &arg = options.rest[i];
        if (!knownOption(arg)) {
            lab::printErrorLine(Tool + QStringLiteral(": Invalid argument: ") + arg);
            return 1;
        }
        if (!arg.contains(QLatin1Char('=')))
            ++i;
    }
    lab::server::ConsoleSettings settings;
    settings.folder = options.folder;
    const auto loginPort =
        portOption(options.rest, QStringLiteral("--login-port"), lab::server::LoginPort, &error);
    const auto noticePort =
        portOption(options.rest, QStringLiteral("--notice-port"), lab::server::NoticePort, &error);
    if (!loginPort || !noticePort) {
        lab::printErrorLine(Tool + QStringLiteral(": ") + error);
        return 1;
    }
    settings.loginPort = *loginPort;
    settings.noticePort = *noticePort;

    server::Form1 window(settings);
    window.load();
    window.show();
    return app.exec();
}
