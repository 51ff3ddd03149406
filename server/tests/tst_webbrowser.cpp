// The page in the headless browser Debian packages: after a login the page shows the new seat
// without being reloaded, names with markup show as text, and the page says when the console
// is gone. Skipped where chromium is not installed (scripts/setup installs it).
#include "Console.h"
#include "FakeView.h"
#include "WebService.h"
#include "Workstation.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lab::server;
using namespace lab::server::web;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The browser that dumps the page's DOM once its (virtual) time is up: the page asks every
// half second, so it asks many times meanwhile, each ask waiting for the real answer.
struct Browser
{
    explicit Browser(const QString &url, int budgetMs)
    {
        QStringList args{u"--headless"_s,
                         u"--disable-gpu"_s,
                         u"--no-first-run"_s,
                         u"--disable-background-networking"_s,
                         u"--disable-component-update"_s,
                         u"--disable-sync"_s,
                         u"--user-data-dir="_s + profile.path(),
                         u"--virtual-time-budget="_s + QString::number(budgetMs)};
        // Its sandbox refuses to run as root; as any other user it keeps it.
        if (geteuid() == 0)
            args.append(u"--no-sandbox"_s);
        args.append(u"--dump-dom"_s);
        args.append(url);
        process.start(program(), args);
    }
    static QString program() { return QStandardPaths::findExecutable(u"chromium"_s); }
    QByteArray dom()
    {
        if (!process.waitForFinished(60000))
            process.kill();
        return process.readAllStandardOutput();
    }

    QTemporaryDir profile;
    QProcess process;
};

struct Rig
{
    Rig()
    {
        ok = dir.isValid() && writeFile(dir.path() + u"/server.ini"_s, "01\r\n") &&
             writeFile(dir.path() + u"/ks.txt"_s,
                       u"010101\t张三\r\n010102\t<b>王&五</b>\r\n"_s.toUtf8());
        ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        settings.noticePort = 1;
        console = std::make_unique<Console>(&view, settings);
        console->setClock([] { return QTime(8, 30, 5); });
        WebLimits limits;
        // The browser's virtual time runs the page's half-second timer at once.
        limits.requestsPerSecond = 100000;
        limits.burst = 100000;
        web = std::make_unique<WebService>(console.get(), dir.path(), limits);
        console->handle([this] { console->StartConsole(); });
        ok = ok && web->start(0);
    }
    QString url() const
    {
        return u"http://127.0.0.1:%1/?key=%2"_s.arg(web->port())
            .arg(QString::fromLatin1(web->key()));
    }
    bool login(Workstation &ws, const QString &examNumber, const QString &name)
    {
        QTcpSocket *socket = ws.openLogin(console->loginPort());
        if (!socket)
            return false;
        socket->write(ws.loginMessage(examNumber, name));
        socket->waitForBytesWritten(5000);
        socket->disconnectFromHost();
        socket->deleteLater();
        return QTest::qWaitFor([&] { return console->registry().find(examNumber) != 0; }, 5000);
    }

    QTemporaryDir dir;
    bool ok = false;
    FakeView view;
    std::unique_ptr<Console> console;
    std::unique_ptr<WebService> web;
};

} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newSeatShownWithoutReload();
    void consoleGone();
};

void TestWebBrowser::init()
{
    if (Browser::program().isEmpty())
        QSKIP("chromium is not installed (scripts/setup installs it)");
}

void TestWebBrowser::newSeatShownWithoutReload()
{
    Rig rig;
    QVERIFY(rig.ok);
    // Long enough for the login to come while the page still runs.
    Browser browser(rig.url(), 2000000);
    // The page has loaded and shown the state once; the login comes after.
    QVERIFY(QTest::qWaitFor([&] { return rig.web->server()->stateAnswers() > 0; }, 30000));
    Workstation ws(245);
    QVERIFY(rig.login(ws, u"010101"_s, u"张三"_s));
    QVERIFY(QTest::qWaitFor([&] { return rig.web->feed().latest()->loginCount == 1; }, 5000));
    const int seen = rig.web->server()->stateAnswers();
    QVERIFY(QTest::qWaitFor([&] { return rig.web->server()->stateAnswers() > seen + 2; }, 30000));
    const QString dom = QString::fromUtf8(browser.dom());
    QVERIFY2(dom.contains(u"考场状态"_s), qPrintable(dom.left(2000)));
    const qsizetype row = dom.indexOf(u"data-exam=\"010101\""_s);
    QVERIFY2(row >= 0, qPrintable(dom));
    const QString seat = dom.mid(row, dom.indexOf(u"</li>"_s, row) - row);
    QVERIFY2(seat.contains(u"已登录"_s), qPrintable(seat));
    QVERIFY2(seat.contains(u"127.0.0.245"_s), qPrintable(seat));
    // The roster's other examinee, whose name is markup, as text.
    QVERIFY2(dom.contains(u"&lt;b&gt;王&amp;五&lt;/b&gt;"_s), qPrintable(dom));
    QVERIFY(!dom.contains(u"<b>王"_s));
    QVERIFY(dom.contains(u"未登录"_s));
    QVERIFY(dom.contains(u"实时更新"_s));
}

void TestWebBrowser::consoleGone()
{
    Rig rig;
    QVERIFY(rig.ok);
    Browser browser(rig.url(), 200000);
    QVERIFY(QTest::qWaitFor([&] { return rig.web->server()->stateAnswers() > 0; }, 30000));
    rig.web.reset();
    const QString dom = QString::fromUtf8(browser.dom());
    QVERIFY2(dom.contains(u"监控端已关闭或网络中断"_s), qPrintable(dom));
}

QTEST_GUILESS_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
