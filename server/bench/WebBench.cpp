// Runs the console core with its web page for timing from outside: prints "READY <login port>
// <web port> <key>" once both listen, "REGISTERED <ns>" at each new login, and every 250 ms
// "CPU <wall ns> <process cpu ns> <console thread cpu ns> <state answers> <VmRSS kB>". The
// process's CPU time covers the console's thread and the web server's; the console thread's is what
// could delay a login. Times are CLOCK_MONOTONIC nanoseconds, comparable with those of other
// processes. Ends when its standard input closes.
#include "Console.h"
#include "FakeView.h"
#include "ToolRunner.h"
#include "WebService.h"

#include "BenchSupport.h"
#include <QCoreApplication>

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

using namespace lab::server;

using namespace lab::server::bench;

namespace {

class BenchView : public FakeView
{
public:
    void setCountText(const QString &text) override
    {
        FakeView::setCountText(text);
        say("REGISTERED " + QByteArray::number(clockNs(CLOCK_MONOTONIC)));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        lab::printErrorLine(QStringLiteral("usage: server_webbench FOLDER"));
        return 2;
    }
    ConsoleSettings settings;
    settings.folder = args[1];
    settings.loginPort = 0;
    settings.noticePort = 1;
    BenchView view;
    Console console(&view, settings);
    console.setGuard([](const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &error) {
            lab::printErrorLine(QStringLiteral("server_webbench: ") + lab::failureText(error));
            std::exit(1);
        }
    });
    web::WebService service(&console, settings.folder);
    console.handle([&] { console.StartConsole(); });
    if (!service.start(0)) {
        lab::printErrorLine(service.error());
        return 1;
    }
    say("READY " + QByteArray::number(console.loginPort()) + ' ' +
        QByteArray::number(service.port()) + ' ' + service.key());

    QTimer sample;
    sample.setInterval(250);
    QObject::connect(&sample, &QTimer::timeout, &app, [&] {
        say("CPU " + QByteArray::number(clockNs(CLOCK_MONOTONIC)) + ' ' +
            QByteArray::number(clockNs(CLOCK_PROCESS_CPUTIME_ID)) + ' ' +
            QByteArray::number(clockNs(CLOCK_THREAD_CPUTIME_ID)) + ' ' +
            QByteArray::number(service.server()->stateAnswers()) + ' ' +
            QByteArray::number(statusKb("VmRSS")));
    });
    sample.start();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
