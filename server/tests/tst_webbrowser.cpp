// The page in the headless browser Debian packages: after a login the page shows the new seat
// without being reloaded, names with markup show as text, and the page says when the console
// is gone. The browser reaches the page through a relay that holds its second ask for the
// state while the test changes the console. Skipped where chromium is not installed
// (scripts/setup installs it).
#include "Console.h"
#include "FakeView.h"
#include "WebService.h"
#include "Workstation.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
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

// Between the browser and the console's page: passes every byte on, except that while held it
// keeps what the browser sends. The browser's virtual time stands still while a request of its
// waits, so the test can change the console's state between two asks of the page.
class Relay : public QTcpServer
{
public:
    explicit Relay(quint16 target) : m_target(target) { listen(QHostAddress::LocalHost, 0); }

    // Passes the first `count` requests for the state on; later ones wait for release().
    void holdAfter(int count) { m_limit = count; }
    void release()
    {
        m_limit = std::numeric_limits<int>::max();
        for (const auto &[client, upstream] : m_pairs)
            pass(client, upstream);
    }
    // Requests for the state the browser has sent, passed on or waiting.
    int stateRequests() const { return m_sent; }
    int passed() const { return m_passed; }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(handle);
        auto *upstream = new QTcpSocket(this);
        m_pairs.emplaceBack(client, upstream);
        connect(client, &QTcpSocket::readyRead, this, [=, this] {
            const QByteArray data = client->readAll();
            m_sent += int(data.count("GET /state"));
            m_pending[client] += data;
            pass(client, upstream);
        });
        connect(upstream, &QTcpSocket::readyRead, this,
                [=] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::errorOccurred, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::connected, this, [=, this] { pass(client, upstream); });
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

private:
    void pass(QTcpSocket *client, QTcpSocket *upstream)
    {
        const QByteArray &pending = m_pending[client];
        if (pending.isEmpty() || upstream->state() != QAbstractSocket::ConnectedState)
            return;
        const int state = int(pending.count("GET /state"));
        if (state > 0 && m_passed + state > m_limit)
            return;
        m_passed += state;
        upstream->write(m_pending.take(client));
    }

    quint16 m_target;
    int m_limit = std::numeric_limits<int>::max();
    int m_sent = 0;
    int m_passed = 0;
    QList<std::pair<QTcpSocket *, QTcpSocket *>> m_pairs;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// The browser that dumps the page's DOM once its virtual time is up; the page asks every
// 0.7 s of it, each ask waiting for the real answer.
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
        // The relay runs on this thread's event loop: it must go on while the browser ends.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000)) {
            process.kill();
            process.waitForFinished(10000);
        }
        const QByteArray out = process.readAllStandardOutput();
        if (out.isEmpty())
            qWarning("chromium ended with %d and wrote no page: %s", process.exitCode(),
                     process.readAllStandardError().constData());
        return out;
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
        // The browser's virtual time runs the page's timer at once.
        limits.requestsPerSecond = 100000;
        limits.burst = 100000;
        web = std::make_unique<WebService>(console.get(), dir.path(), limits);
        console->handle([this] { console->StartConsole(); });
        ok = ok && web->start(0);
    }
    // The page's address with its key, reached at `port`.
    QString url(quint16 port) const
    {
        return u"http://127.0.0.1:%1/?key=%2"_s.arg(port).arg(QString::fromLatin1(web->key()));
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
    Relay relay(rig.web->port());
    relay.holdAfter(1);
    Browser browser(rig.url(relay.serverPort()), 20000);
    // The page has shown the state once and asks again; that ask waits while a workstation
    // logs in.
    QVERIFY(QTest::qWaitFor([&] { return relay.stateRequests() >= 2; }, 60000));
    Workstation ws(245);
    QVERIFY(rig.login(ws, u"010101"_s, u"张三"_s));
    QVERIFY(QTest::qWaitFor([&] { return rig.web->feed().latest()->loginCount == 1; }, 5000));
    QTest::qWait(100);
    relay.release();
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
    // One page load: the page itself was asked for once, the state many times.
    QVERIFY(relay.passed() > 2);
}

void TestWebBrowser::consoleGone()
{
    Rig rig;
    QVERIFY(rig.ok);
    Relay relay(rig.web->port());
    relay.holdAfter(1);
    Browser browser(rig.url(relay.serverPort()), 20000);
    QVERIFY(QTest::qWaitFor([&] { return relay.stateRequests() >= 2; }, 60000));
    rig.web.reset();
    relay.release();
    const QString dom = QString::fromUtf8(browser.dom());
    QVERIFY2(dom.contains(u"监控端已关闭或网络中断"_s), qPrintable(dom));
}

QTEST_GUILESS_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
