// Runs the console core without a window for timing from outside: prints "READY <port>"
// once it listens, "REGISTERED <count> <ns>" at each new login, "LOGGED <ns>" when the
// expected number of examinees has logged in, then
// presses "开始考试" at once ("PRESS <ns>") and prints "DISPATCHED <ns>" when every notice
// socket is free again, with its memory at idle and at the end (kB, from /proc/self/status).
// Times are CLOCK_MONOTONIC nanoseconds, comparable with those of other processes.
#include "Console.h"
#include "FakeView.h"
#include "ToolRunner.h"

#include "BenchSupport.h"
#include <QCoreApplication>

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace lab::server;

using namespace lab::server::bench;

namespace {

// Tells when the last expected examinee has been registered.
class BenchView : public FakeView
{
public:
    void setCountText(const QString &text) override
    {
        FakeView::setCountText(text);
        if (onRegistered)
            onRegistered(text.toInt());
        if (text.toInt() == expected && onAllLoggedIn)
            onAllLoggedIn();
    }
    int expected = 0;
    std::function<void()> onAllLoggedIn;
    std::function<void(int)> onRegistered;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        lab::printErrorLine(QStringLiteral("usage: server_bench FOLDER NOTICE_PORT EXAMINEES"));
        return 2;
    }
    ConsoleSettings settings;
    settings.folder = args[1];
    settings.loginPort = 0;
    settings.noticePort = quint16(args[2].toUInt());
    const int expected = args[3].toInt();

    BenchView view;
    view.expected = expected;
    Console console(&view, settings);
    // A failure ends the run at once, as it ends the console.
    console.setGuard([](const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &error) {
            lab::printErrorLine(QStringLiteral("server_bench: ") + lab::failureText(error));
            std::exit(1);
        }
    });
    console.handle([&] { console.StartConsole(); });
    const qint64 idleRss = statusKb("VmRSS");
    say("READY " + QByteArray::number(console.loginPort()));

    const auto allFree = [&] {
        for (int j = 0; j < SocketCount; ++j) {
            if (!console.noticeFree(j))
                return false;
        }
        return !console.isDispatching();
    };
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!allFree())
            return;
        poll.stop();
        say("DISPATCHED " + QByteArray::number(clockNs()));
        say("MEMORY idle_rss_kb=" + QByteArray::number(idleRss) +
            " end_rss_kb=" + QByteArray::number(statusKb("VmRSS")) +
            " peak_hwm_kb=" + QByteArray::number(statusKb("VmHWM")));
        say("LOG_LINES " + QByteArray::number(view.log.count(QStringLiteral("\r\n"))));
        app.quit();
    });
    view.onRegistered = [&](int count) {
        say("REGISTERED " + QByteArray::number(count) + ' ' + QByteArray::number(clockNs()));
    };
    view.onAllLoggedIn = [&] {
        say("LOGGED " + QByteArray::number(clockNs()));
        // The press comes as a click would, from the event loop, not inside the login handler.
        QTimer::singleShot(0, &app, [&] {
            say("PRESS " + QByteArray::number(clockNs()));
            console.handle([&] { console.DispatchStart(); });
            poll.start();
        });
    };
    return app.exec();
}
