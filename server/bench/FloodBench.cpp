// Runs the console core without a window for the flood measurements of bench/server-flood:
// prints "READY <port>" once it listens and "REGISTERED <exam number> <ns>" each time a login
// line is added to the list (CLOCK_MONOTONIC nanoseconds, comparable with other processes).
// Reads commands on stdin: "RSS" answers "RSS <VmRSS kB> <anomaly log lines>", "QUIT" ends.
#include "Console.h"
#include "FakeView.h"
#include "ToolRunner.h"

#include "BenchSupport.h"
#include <QCoreApplication>

#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <ctime>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lab::server;

using namespace lab::server::bench;

namespace {

class FloodView : public FakeView
{
public:
    void addListLine(const QString &line) override
    {
        FakeView::addListLine(line);
        say("REGISTERED " + line.left(ExamNumberLength).toLatin1() + ' ' +
            QByteArray::number(clockNs()));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        lab::printErrorLine(u"usage: server_flood_bench FOLDER"_s);
        return 2;
    }
    ConsoleSettings settings;
    settings.folder = args[1];
    settings.loginPort = 0;
    settings.noticePort = 1;

    FloodView view;
    Console console(&view, settings);
    console.setGuard([](const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &error) {
            lab::printErrorLine(u"server_flood_bench: "_s + lab::failureText(error));
        }
    });
    console.handle([&] { console.StartConsole(); });
    if (!console.isListening())
        return 1;
    say("READY " + QByteArray::number(console.loginPort()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "RSS")
                say("RSS " + QByteArray::number(statusKb("VmRSS")) + ' ' +
                    QByteArray::number(view.log.count(u"\r\n"_s)));
            else if (command == "QUIT")
                app.quit();
        }
    });
    return app.exec();
}
