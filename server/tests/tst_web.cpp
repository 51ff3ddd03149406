// The console's web page over real loopback sockets: the key, 403 and 405, no file from disk,
// the state as JSON after logins, a dispatch and a failed notice, refused logins, escaping,
// changes reaching a viewer within a second, limits, bad requests, and server.log.
#include "AnsiText.h"
#include "Console.h"
#include "FakeView.h"
#include "QrCode.h"
#include "WebService.h"
#include "Workstation.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace lab::server;
using namespace lab::server::web;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

struct Answer
{
    int status = 0;                        // 0: the connection closed without an answer
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool closed = false; // the server closed the connection
};

// Reads one answer from `socket` (the body by its Content-Length; none for HEAD, 204, 303
// without one).
Answer readAnswer(QTcpSocket &socket, bool head, int timeout = 5000)
{
    Answer answer;
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (clock.elapsed() < timeout) {
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QList<QByteArray> lines = data.left(headerEnd).split('\n');
                answer.status = lines.value(0).split(' ').value(1).toInt();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        answer.headers.insert(line.left(colon).toLower(),
                                              line.mid(colon + 1).trimmed());
                }
                length = head ? 0 : answer.headers.value("content-length", "0").toLongLong();
            }
        }
        if (headerEnd >= 0 && data.size() - headerEnd - 4 >= length) {
            answer.body = data.mid(headerEnd + 4, length);
            return answer;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            answer.closed = true;
            break;
        }
        if (socket.waitForReadyRead(50) || socket.bytesAvailable())
            data += socket.readAll();
    }
    if (headerEnd < 0)
        answer.status = 0;
    return answer;
}

// Sends `raw` on a new connection from `from` and reads the answer.
Answer exchange(quint16 port, const QByteArray &raw, bool head = false,
                const QHostAddress &from = QHostAddress(u"127.0.0.1"_s))
{
    QTcpSocket socket;
    if (!socket.bind(from, 0))
        return {};
    socket.connectToHost(QHostAddress(u"127.0.0.1"_s), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(raw);
    socket.waitForBytesWritten(5000);
    return readAnswer(socket, head);
}

QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &cookie)
{
    QByteArray raw = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.isEmpty())
        raw += "Cookie: " + cookie + "\r\n";
    if (method == "POST" || method == "PUT")
        raw += "Content-Length: 2\r\n\r\n{}";
    else
        raw += "\r\n";
    return raw;
}

// A console in a folder of its own with its web page on a free port.
struct Rig
{
    explicit Rig(quint16 noticePort = 1, const WebLimits &limits = {},
                 const QByteArray &roster = {})
    {
        ok = dir.isValid() && writeFile(dir.path() + u"/server.ini"_s, "01\r\n");
        if (!roster.isEmpty())
            ok = ok && writeFile(dir.path() + u"/ks.txt"_s, roster);
        ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        settings.noticePort = noticePort;
        console = std::make_unique<Console>(&view, settings);
        console->setClock([] { return QTime(8, 30, 5); });
        web = std::make_unique<WebService>(console.get(), dir.path(), limits);
        console->handle([this] { console->StartConsole(); });
        ok = ok && web->start(0);
        port = web->port();
        cookie = QByteArray(KeyCookie) + '=' + web->key();
    }

    Answer get(const QByteArray &target, const QByteArray &method = "GET")
    {
        return exchange(port, request(method, target, cookie), method == "HEAD");
    }

    // The state once the feed has caught up with the console.
    QJsonObject state()
    {
        QTest::qWait(100);
        return QJsonDocument::fromJson(get("/state").body).object();
    }

    bool busy() const
    {
        for (int i = 0; i < SocketCount; ++i) {
            if (!console->acceptFree(i))
                return true;
        }
        return false;
    }

    bool login(Workstation &ws, const QByteArray &message)
    {
        QTcpSocket *socket = ws.openLogin(console->loginPort());
        if (!socket || !QTest::qWaitFor([&] { return busy(); }, 5000))
            return false;
        socket->write(message);
        if (!QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 5000))
            return false;
        socket->disconnectFromHost();
        const bool released = QTest::qWaitFor([&] { return !busy(); }, 5000);
        socket->deleteLater();
        return released;
    }
    bool login(Workstation &ws, const QString &examNumber, const QString &name)
    {
        return login(ws, ws.loginMessage(examNumber, name));
    }

    QStringList auditLines() const
    {
        QFile file(console->auditLog().path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return lab::fromAnsi(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    bool ok = false;
    FakeView view;
    std::unique_ptr<Console> console;
    std::unique_ptr<WebService> web;
    quint16 port = 0;
    QByteArray cookie;
};

QJsonObject seatOf(const QJsonObject &state, const QString &examNumber)
{
    for (const QJsonValue &seat : state.value(u"seats"_s).toArray()) {
        if (seat[u"examNumber"_s].toString() == examNumber)
            return seat.toObject();
    }
    return {};
}

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT
private slots:
    void access_data();
    void access();
    void keyBecomesCookie();
    void keysDiffer();
    void stateAfterLogins();
    void rosterSeats();
    void dispatchAndFailedNotice();
    void dispatchProgress();
    void refusedLogins();
    void escaping();
    void changeSeenWithinASecond();
    void badRequests_data();
    void badRequests();
    void floodClosedEarly();
    void connectionsFromOneAddress();
    void stalledRequestClosed();
    void slowReaderClosed();
    void requestRate();
    void viewerLimit();
    void serverLog();
    void portTaken();
    void config_data();
    void config();
    void qrCode();
};

// Without the key nothing but 403, whatever the method and path; with it GET and HEAD only;
// no file of the folder is served.
void TestWeb::access_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("credential"); // none, key, cookie, wrong, short, wrongcookie
    QTest::addColumn<int>("status");

    QTest::newRow("GET page, no key") << QByteArray("GET") << QByteArray("/") << u"none"_s << 403;
    QTest::newRow("GET state, no key")
        << QByteArray("GET") << QByteArray("/state") << u"none"_s << 403;
    QTest::newRow("POST state, no key")
        << QByteArray("POST") << QByteArray("/state") << u"none"_s << 403;
    QTest::newRow("DELETE, wrong key")
        << QByteArray("DELETE") << QByteArray("/") << u"wrong"_s << 403;
    QTest::newRow("GET state, wrong key")
        << QByteArray("GET") << QByteArray("/state") << u"wrong"_s << 403;
    QTest::newRow("GET state, short key")
        << QByteArray("GET") << QByteArray("/state") << u"short"_s << 403;
    QTest::newRow("GET state, wrong cookie")
        << QByteArray("GET") << QByteArray("/state") << u"wrongcookie"_s << 403;
    QTest::newRow("HEAD state, no key")
        << QByteArray("HEAD") << QByteArray("/state") << u"none"_s << 403;
    QTest::newRow("GET server.log, no key")
        << QByteArray("GET") << QByteArray("/server.log") << u"none"_s << 403;
    QTest::newRow("GET state, key") << QByteArray("GET") << QByteArray("/state") << u"key"_s << 200;
    QTest::newRow("GET state, cookie")
        << QByteArray("GET") << QByteArray("/state") << u"cookie"_s << 200;
    QTest::newRow("GET page, cookie") << QByteArray("GET") << QByteArray("/") << u"cookie"_s << 200;
    QTest::newRow("HEAD state, cookie")
        << QByteArray("HEAD") << QByteArray("/state") << u"cookie"_s << 200;
    QTest::newRow("POST state, key")
        << QByteArray("POST") << QByteArray("/state") << u"key"_s << 405;
    QTest::newRow("PUT page, cookie") << QByteArray("PUT") << QByteArray("/") << u"cookie"_s << 405;
    QTest::newRow("OPTIONS, cookie")
        << QByteArray("OPTIONS") << QByteArray("/") << u"cookie"_s << 405;
    QTest::newRow("DELETE, cookie")
        << QByteArray("DELETE") << QByteArray("/state") << u"cookie"_s << 405;
    QTest::newRow("server.log, cookie")
        << QByteArray("GET") << QByteArray("/server.log") << u"cookie"_s << 404;
    QTest::newRow("server.ini up, cookie")
        << QByteArray("GET") << QByteArray("/../server.ini") << u"cookie"_s << 404;
    QTest::newRow("ks.txt encoded, cookie")
        << QByteArray("GET") << QByteArray("/%2e%2e/ks.txt") << u"cookie"_s << 404;
}

void TestWeb::access()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, credential);
    QFETCH(int, status);
    Rig rig(1, {}, "010203\t张三\r\n");
    QVERIFY(rig.ok);
    Workstation ws(231);
    QVERIFY(rig.login(ws, u"010203"_s, u"张三"_s));
    QTest::qWait(100);

    QByteArray cookie;
    const QByteArray key = rig.web->key();
    if (credential == u"key"_s)
        target += (target.contains('?') ? "&key=" : "?key=") + key;
    else if (credential == u"wrong"_s)
        target += "?key=" + QByteArray(key).replace(0, 1, key[0] == 'a' ? "b" : "a");
    else if (credential == u"short"_s)
        target += "?key=" + key.left(31);
    else if (credential == u"cookie"_s)
        cookie = rig.cookie;
    else if (credential == u"wrongcookie"_s)
        cookie = QByteArray(KeyCookie) + "=" + QByteArray(32, '0');
    const Answer answer = exchange(rig.port, request(method, target, cookie), method == "HEAD");
    QCOMPARE(answer.status, status);
    if (status != 200) {
        // No data of the exam in any refusal.
        QVERIFY(!answer.body.contains("010203"));
        QVERIFY(!answer.body.contains("张三"));
    }
    if (status == 405)
        QCOMPARE(answer.headers.value("allow"), QByteArray("GET, HEAD"));
    if (method == "HEAD")
        QVERIFY(answer.body.isEmpty());
    if (status == 200 && target.startsWith("/state") && method == "GET")
        QVERIFY(answer.body.contains("张三"));
    QCOMPARE(answer.headers.value("cache-control"), QByteArray("no-store"));
}

// ?key= once: the page comes with the cookie that its own requests carry from then on.
void TestWeb::keyBecomesCookie()
{
    Rig rig;
    QVERIFY(rig.ok);
    const Answer answer = exchange(rig.port, request("GET", "/?key=" + rig.web->key(), {}), false);
    QCOMPARE(answer.status, 200);
    const QByteArray cookie = answer.headers.value("set-cookie");
    QVERIFY(cookie.startsWith(QByteArray(KeyCookie) + '=' + rig.web->key() + ';'));
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("SameSite=Strict"));
    QVERIFY(answer.body.contains("history.replaceState"));
    QVERIFY(rig.get("/").headers.value("set-cookie").isEmpty());
    // The page, under that cookie: inline only, with a policy that lets nothing else in.
    const Answer page = rig.get("/");
    QCOMPARE(page.status, 200);
    QVERIFY(page.headers.value("content-type").startsWith("text/html"));
    QVERIFY(page.headers.value("content-security-policy").startsWith("default-src 'none'"));
    QVERIFY(!page.body.contains("http://"));
    QVERIFY(!page.body.contains("https://"));
    QVERIFY(!page.body.contains(" src="));
    QVERIFY(page.body.contains("考场状态"));
}

// At least 128 bits, new at every start.
void TestWeb::keysDiffer()
{
    const QByteArray a = makeKey();
    const QByteArray b = makeKey();
    QCOMPARE(a.size(), 32);
    QCOMPARE(QByteArray::fromHex(a).size(), 16);
    QVERIFY(a != b);
    QVERIFY(sameKey(a, a));
    QVERIFY(!sameKey(a, b));
    QVERIFY(!sameKey(a.left(31), a));
}

// Without a roster: the logged-in seats by exam number, each with its name, address, state
// and login time; the counts as the window shows them.
void TestWeb::stateAfterLogins()
{
    Rig rig;
    QVERIFY(rig.ok);
    Workstation a(232);
    Workstation b(233);
    QVERIFY(rig.login(b, u"010300"_s, u"王五"_s));
    QVERIFY(rig.login(a, u"010100"_s, u"张三"_s));
    QVERIFY(rig.login(b, u"010300"_s, u"王五"_s));
    const QJsonObject state = rig.state();
    QCOMPARE(state[u"sitePrefix"_s].toString(), u"01"_s);
    QCOMPARE(state[u"roster"_s].toBool(), false);
    QCOMPARE(state[u"counts"_s][u"loggedIn"_s].toInt(), 2);
    const QJsonArray seats = state[u"seats"_s].toArray();
    QCOMPARE(seats.size(), 2);
    QCOMPARE(seats[0][u"examNumber"_s].toString(), u"010100"_s);
    QCOMPARE(seats[0][u"name"_s].toString(), u"张三"_s);
    QCOMPARE(seats[0][u"address"_s].toString(), u"127.0.0.232"_s);
    QCOMPARE(seats[0][u"state"_s].toString(), u"loggedIn"_s);
    QCOMPARE(seats[0][u"stateText"_s].toString(), u"已登录"_s);
    QCOMPARE(seats[0][u"loginTime"_s].toString(), u"08:30:05"_s);
    QCOMPARE(seats[0][u"again"_s].toBool(), false);
    QCOMPARE(seats[1][u"examNumber"_s].toString(), u"010300"_s);
    QCOMPARE(seats[1][u"again"_s].toBool(), true);
    QCOMPARE(state[u"dispatch"_s][u"active"_s].toBool(), false);
    QVERIFY(state[u"version"_s].toInteger() > 0);

    // A reset empties the page as it empties the window.
    rig.console->handle([&] { rig.console->PrepareExam(); });
    const QJsonObject after = rig.state();
    QCOMPARE(after[u"seats"_s].toArray().size(), 0);
    QCOMPARE(after[u"counts"_s][u"loggedIn"_s].toInt(), 0);
}

// With ks.txt: every examinee of the roster in its order, absent until logged in, then the
// logins not on it.
void TestWeb::rosterSeats()
{
    Rig rig(1, {}, "010100\t张三\r\n010200\t李四\r\nno tab here\r\n010300\t王五\r\n");
    QVERIFY(rig.ok);
    Workstation a(234);
    Workstation b(235);
    QVERIFY(rig.login(a, u"010200"_s, u"李四"_s));
    QVERIFY(rig.login(b, u"019999"_s, u"外人"_s));
    const QJsonObject state = rig.state();
    QCOMPARE(state[u"roster"_s].toBool(), true);
    const QJsonArray seats = state[u"seats"_s].toArray();
    QStringList order;
    for (const QJsonValue &seat : seats)
        order.append(seat[u"examNumber"_s].toString() + u' ' + seat[u"state"_s].toString());
    QCOMPARE(order, (QStringList{u"010100 absent"_s, u"010200 loggedIn"_s, u"010300 absent"_s,
                                 u"019999 loggedIn"_s}));
    QCOMPARE(seats[0][u"stateText"_s].toString(), u"未登录"_s);
    QCOMPARE(seats[3][u"onRoster"_s].toBool(), false);
    QCOMPARE(seats[3][u"name"_s].toString(), u"外人"_s);
    const QJsonObject counts = state[u"counts"_s].toObject();
    QCOMPARE(counts[u"absent"_s].toInt(), 2);
    QCOMPARE(counts[u"notOnRoster"_s].toInt(), 1);
    QCOMPARE(counts[u"loggedIn"_s].toInt(), 2);
}

// After a dispatch: the delivered seats notified, the unreachable one failed with its
// anomaly line; the dispatch ended with its figures.
void TestWeb::dispatchAndFailedNotice()
{
    Workstation a(236);
    Workstation b(237);
    Workstation c(238);
    const quint16 noticePort = Workstation::listenOnOnePort({&a, &b});
    QVERIFY(noticePort != 0);
    Rig rig(noticePort);
    QVERIFY(rig.ok);
    QVERIFY(rig.login(a, u"010100"_s, u"甲"_s));
    QVERIFY(rig.login(b, u"010200"_s, u"乙"_s));
    QVERIFY(rig.login(c, u"010300"_s, u"丙"_s));
    rig.console->handle([&] { rig.console->DispatchStart(); });
    QVERIFY(QTest::qWaitFor([&] { return rig.view.log.contains(u"网络故障"_s); }, 10000));
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.auditLines().join(u'\n').contains(u"开始考试结束"_s); }, 10000));
    const QJsonObject state = rig.state();
    QCOMPARE(seatOf(state, u"010100"_s)[u"state"_s].toString(), u"notified"_s);
    QCOMPARE(seatOf(state, u"010200"_s)[u"state"_s].toString(), u"notified"_s);
    const QJsonObject failed = seatOf(state, u"010300"_s);
    QCOMPARE(failed[u"state"_s].toString(), u"failed"_s);
    QCOMPARE(failed[u"stateText"_s].toString(), u"失败"_s);
    QCOMPARE(failed[u"anomaly"_s].toString(), u"08:30:05  010300丙 网络故障，请重新登录"_s);
    QCOMPARE(failed[u"noticeTime"_s].toString(), u"08:30:05"_s);
    const QJsonObject dispatch = state[u"dispatch"_s].toObject();
    QCOMPARE(dispatch[u"active"_s].toBool(), false);
    QCOMPARE(dispatch[u"ended"_s].toBool(), true);
    QCOMPARE(dispatch[u"sent"_s].toInt(), 2);
    QCOMPARE(dispatch[u"failed"_s].toInt(), 1);
    QCOMPARE(dispatch[u"total"_s].toInt(), 3);
    QCOMPARE(state[u"counts"_s][u"failed"_s].toInt(), 1);
    QCOMPARE(state[u"anomalies"_s].toArray().size(), 1);
}

// A dispatch under way: its progress counts each notice as it finishes.
void TestWeb::dispatchProgress()
{
    WebModel model;
    model.start(u"01"_s, std::nullopt, {});
    for (const QString &number : {u"010100"_s, u"010200"_s, u"010300"_s})
        model.recordLogin(number, u"甲"_s, u"10.0.0.1"_s, u"08:00:00"_s, 3);
    model.beginDispatch(3);
    model.finishNotice(u"010100"_s, true, u"08:01:00"_s);
    model.addAnomaly(u"08:01:01  010200甲 网络故障，请重新登录"_s);
    model.finishNotice(u"010200"_s, false, u"08:01:01"_s);
    WebSnapshot snapshot = model.snapshot();
    snapshot.version = 7;
    const QJsonObject state = QJsonDocument::fromJson(stateJson(snapshot)).object();
    const QJsonObject dispatch = state[u"dispatch"_s].toObject();
    QCOMPARE(dispatch[u"active"_s].toBool(), true);
    QCOMPARE(dispatch[u"total"_s].toInt(), 3);
    QCOMPARE(dispatch[u"sent"_s].toInt(), 1);
    QCOMPARE(dispatch[u"failed"_s].toInt(), 1);
    QCOMPARE(seatOf(state, u"010300"_s)[u"state"_s].toString(), u"loggedIn"_s);
    QCOMPARE(state[u"version"_s].toInteger(), 7);
}

// Logins the console did not register: those it reports as refused, and those its anomaly
// log turns away (a control character, marked; an address not the sender's).
void TestWeb::refusedLogins()
{
    Rig rig;
    QVERIFY(rig.ok);
    emit rig.console->loginRefused(u"020100"_s, u"外\x01校"_s, u"127.0.0.239"_s,
                                   u"考号前两位不是 01"_s);
    Workstation ws(239);
    QVERIFY(rig.login(ws, u"010100"_s, u"张\x02三"_s));
    Workstation other(246);
    QVERIFY(rig.login(other, Workstation::loginMessage(u"010200"_s, u"李四"_s, u"10.9.9.9"_s)));
    const QJsonObject state = rig.state();
    const QJsonArray refused = state[u"refused"_s].toArray();
    QCOMPARE(refused.size(), 3);
    QCOMPARE(refused[0][u"examNumber"_s].toString(), u"020100"_s);
    QCOMPARE(refused[0][u"name"_s].toString(), u"外□校"_s);
    QCOMPARE(refused[0][u"address"_s].toString(), u"127.0.0.239"_s);
    QCOMPARE(refused[0][u"reason"_s].toString(), u"考号前两位不是 01"_s);
    QCOMPARE(refused[1][u"time"_s].toString(), u"08:30:05"_s);
    QCOMPARE(refused[1][u"examNumber"_s].toString(), u"010100"_s);
    QCOMPARE(refused[1][u"name"_s].toString(), u"张□三"_s);
    QCOMPARE(refused[1][u"reason"_s].toString(), u"登录信息含控制字符，未登记"_s);
    QCOMPARE(refused[2][u"examNumber"_s].toString(), u"010200"_s);
    QCOMPARE(refused[2][u"reason"_s].toString(), u"登录地址与来源不符，未登记"_s);
    QCOMPARE(state[u"counts"_s][u"refused"_s].toInt(), 3);
    const QJsonArray anomalies = state[u"anomalies"_s].toArray();
    QCOMPARE(anomalies.size(), 2);
    QCOMPARE(anomalies[0].toString(), u"08:30:05  010100张□三 登录信息含控制字符，未登记"_s);
    QCOMPARE(state[u"seats"_s].toArray().size(), 0);
}

// Names with markup and quotes travel as JSON strings and come back as they were; the page
// carries no data of its own.
void TestWeb::escaping()
{
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(240);
    const QString name = u"<b>&\"'"_s;
    QVERIFY(rig.login(ws, u"010100"_s, name));
    QTest::qWait(100);
    const Answer answer = rig.get("/state");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
    QVERIFY(answer.body.contains(R"("name":"<b>&\"'")"));
    const QJsonObject state = QJsonDocument::fromJson(answer.body).object();
    QCOMPARE(seatOf(state, u"010100"_s)[u"name"_s].toString(), name);
    const Answer page = rig.get("/");
    QVERIFY(!page.body.contains("<b>&"));
    // The script shows every text as text.
    QVERIFY(!page.body.contains("innerHTML"));
    QVERIFY(page.body.contains("textContent"));
}

// A viewer that asks as the page does sees a login within a second; an unchanged state is
// answered with nothing.
void TestWeb::changeSeenWithinASecond()
{
    Rig rig;
    QVERIFY(rig.ok);
    const QJsonObject before = rig.state();
    const QByteArray version = QByteArray::number(before[u"version"_s].toInteger());
    QCOMPARE(rig.get("/state?since=" + version).status, 204);
    Workstation ws(241);
    QVERIFY(rig.login(ws, u"010100"_s, u"张三"_s));
    QElapsedTimer clock;
    clock.start();
    Answer answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer = rig.get("/state?since=" + version);
            return answer.status == 200;
        },
        1000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(answer.body.contains("010100"));
}

// Broken and oversized requests: an error answer or a closed connection, and the page and
// the logins carry on.
void TestWeb::badRequests_data()
{
    QTest::addColumn<QByteArray>("raw");
    // Too large to be a request of the page: the connection is closed, not read to its end.
    QTest::addColumn<bool>("oversized");
    QTest::newRow("garbage line") << QByteArray("HELLO THERE\r\n\r\n") << false;
    QTest::newRow("no version") << QByteArray("GET /state\r\n\r\n") << false;
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\r\n\r\n", 8) << false;
    QTest::newRow("long request line")
        << QByteArray("GET /" + QByteArray(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n") << true;
    QTest::newRow("long header") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-Long: " +
                                               QByteArray(100000, 'b') + "\r\n\r\n")
                                 << true;
    QByteArray many = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 3000; ++i)
        many += "X-" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("many headers") << QByteArray(many + "\r\n") << true;
    QTest::newRow("large body")
        << QByteArray("POST /state HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" +
                      QByteArray(200000, 'c'))
        << true;
    QTest::newRow("broken header") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n: \r\n\r\n") << false;
    QTest::newRow("bad length") << QByteArray(
                                       "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n")
                                << false;
}

void TestWeb::badRequests()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, oversized);
    Rig rig;
    QVERIFY(rig.ok);
    const Answer answer = exchange(rig.port, raw);
    QVERIFY2(answer.status == 0 || answer.status == 400 || answer.status == 403 ||
                 answer.status == 413 || answer.status == 431,
             qPrintable(QString::number(answer.status)));
    QVERIFY(!answer.body.contains("\"seats\""));
    if (oversized)
        QVERIFY(answer.closed);
    Workstation ws(242);
    QVERIFY(rig.login(ws, u"010100"_s, u"张三"_s));
    QCOMPARE(seatOf(rig.state(), u"010100"_s)[u"state"_s].toString(), u"loggedIn"_s);
}

// A peer that sends without end is cut off after a little more than one request's worth,
// however much it has yet to send.
void TestWeb::floodClosedEarly()
{
    Rig rig;
    QVERIFY(rig.ok);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(u"127.0.0.1"_s), rig.port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET / HTTP/1.1\r\nX-Flood: ");
    const QByteArray chunk(64 * 1024, 'f');
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10000 &&
           sent < 200 * 1024 * 1024) {
        if (socket.bytesToWrite() < 1024 * 1024)
            sent += socket.write(chunk);
        socket.waitForBytesWritten(20);
    }
    QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
    // What the system's buffers took on the way, not what the console kept.
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
    QCOMPARE(rig.get("/state").status, 200);
}

// One address holds a few connections at most; the others are closed at once, and other
// addresses, and logins, are served meanwhile.
void TestWeb::connectionsFromOneAddress()
{
    WebLimits limits;
    limits.maxConnectionsPerAddress = 4;
    Rig rig(1, limits);
    QVERIFY(rig.ok);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(u"127.0.0.1"_s), rig.port);
        QVERIFY(socket->waitForConnected(5000));
        sockets.push_back(std::move(socket));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            int open = 0;
            for (auto &socket : sockets) {
                socket->waitForReadyRead(1);
                open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
            }
            return open == 4;
        },
        5000));
    const Answer other = exchange(rig.port, request("GET", "/state", rig.cookie), false,
                                  QHostAddress(u"127.0.0.2"_s));
    QCOMPARE(other.status, 200);
    Workstation ws(243);
    QVERIFY(rig.login(ws, u"010100"_s, u"张三"_s));
}

// A request that never completes is closed once its time is up.
void TestWeb::stalledRequestClosed()
{
    WebLimits limits;
    limits.requestTimeout = std::chrono::milliseconds(300);
    Rig rig(1, limits);
    QVERIFY(rig.ok);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(u"127.0.0.1"_s), rig.port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /state HTTP/1.1\r\nHost: 127");
    QVERIFY(socket.waitForBytesWritten(5000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(socket.waitForDisconnected(5000));
    QVERIFY(clock.elapsed() >= 200);
}

// A peer that asks again and again but reads nothing is closed before its unread answers
// grow past the limit.
void TestWeb::slowReaderClosed()
{
    WebLimits limits;
    limits.maxPendingOutput = 64 * 1024;
    limits.writeTimeout = std::chrono::milliseconds(500);
    limits.requestsPerSecond = 100000;
    limits.burst = 100000;
    Rig rig(1, limits);
    QVERIFY(rig.ok);
    QTcpSocket socket;
    socket.setReadBufferSize(1);
    socket.connectToHost(QHostAddress(u"127.0.0.1"_s), rig.port);
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray one = request("GET", "/", rig.cookie);
    bool closed = false;
    QElapsedTimer clock;
    clock.start();
    // Each page is some 8 kB: a few hundred unread ones fill every buffer on the way.
    while (!closed && clock.elapsed() < 10000) {
        for (int i = 0; i < 10; ++i)
            socket.write(one);
        socket.waitForBytesWritten(50);
        closed = socket.state() != QAbstractSocket::ConnectedState;
    }
    QVERIFY(closed);
    // Still serving everyone else.
    QCOMPARE(rig.get("/state").status, 200);
}

// Beyond its burst an address is told to wait, without data.
void TestWeb::requestRate()
{
    WebLimits limits;
    limits.requestsPerSecond = 1;
    limits.burst = 5;
    Rig rig(1, limits);
    QVERIFY(rig.ok);
    QList<int> statuses;
    for (int i = 0; i < 8; ++i)
        statuses.append(rig.get("/state").status);
    QCOMPARE(statuses, (QList<int>{200, 200, 200, 200, 200, 429, 429, 429}));
    QTest::qWait(1100);
    QCOMPARE(rig.get("/state").status, 200);
}

// Viewers beyond the limit are refused until one has gone quiet.
void TestWeb::viewerLimit()
{
    WebLimits limits;
    limits.maxViewers = 2;
    limits.viewerMemory = std::chrono::milliseconds(500);
    Rig rig(1, limits);
    QVERIFY(rig.ok);
    const auto from = [&](const QString &address) {
        return exchange(rig.port, request("GET", "/state", rig.cookie), false,
                        QHostAddress(address))
            .status;
    };
    QCOMPARE(from(u"127.0.0.1"_s), 200);
    QCOMPARE(from(u"127.0.0.2"_s), 200);
    QCOMPARE(from(u"127.0.0.3"_s), 503);
    QCOMPARE(from(u"127.0.0.1"_s), 200);
    QTest::qWait(700);
    QCOMPARE(from(u"127.0.0.3"_s), 200);
}

// server.log: the page's address with its key at the start; one line per new viewer
// address; one per address refused for want of the key.
void TestWeb::serverLog()
{
    Rig rig;
    QVERIFY(rig.ok);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rig.get("/state").status, 200);
    QCOMPARE(exchange(rig.port, request("GET", "/state", {}), false, QHostAddress(u"127.0.0.2"_s))
                 .status,
             403);
    QCOMPARE(
        exchange(rig.port, request("GET", "/", {}), false, QHostAddress(u"127.0.0.2"_s)).status,
        403);
    QTest::qWait(100);
    const QString log = rig.auditLines().join(u'\n');
    const QString host = labAddress().toString();
    QVERIFY2(log.contains(u"网页查看已开启：http://%1:%2/?key=%3"_s.arg(host).arg(rig.port).arg(
                 QString::fromLatin1(rig.web->key()))),
             qPrintable(log));
    QCOMPARE(log.count(u"新的查看地址 127.0.0.1"_s), 1);
    QCOMPARE(log.count(u"拒绝无密钥的请求，来自 127.0.0.2"_s), 1);
    QVERIFY(!host.startsWith(u"127."_s) || labAddress().isLoopback());
}

// A port already taken: the console goes on without its page, and says why.
void TestWeb::portTaken()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.path() + u"/server.ini"_s, "01\r\n"));
    FakeView view;
    ConsoleSettings settings;
    settings.folder = dir.path();
    settings.loginPort = 0;
    Console console(&view, settings);
    WebService web(&console, dir.path());
    console.handle([&] { console.StartConsole(); });
    QVERIFY(!web.start(taken.serverPort()));
    QVERIFY(web.error().contains(QString::number(taken.serverPort())));
    QFile log(console.auditLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(lab::fromAnsi(log.readAll()).contains(u"网页查看未开启"_s));
    QVERIFY(console.isListening());
}

// WebPort= in web.ini of the folder (any letter case of its name), --web-port before it; off
// without either; a bad value leaves the page off and says where.
void TestWeb::config_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("option"); // -1: not given
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("problem");

    QTest::newRow("none") << QString() << QByteArray() << -1 << false << 0 << QString();
    QTest::newRow("web.ini") << u"web.ini"_s << QByteArray("WebPort=8080\r\n") << -1 << true << 8080
                             << QString();
    QTest::newRow("WEB.INI, spaces") << u"WEB.INI"_s << QByteArray("\xef\xbb\xbf WebPort = 9000 \n")
                                     << -1 << true << 9000 << QString();
    QTest::newRow("option first") << u"web.ini"_s << QByteArray("WebPort=8080\r\n") << 8181 << true
                                  << 8181 << QString();
    QTest::newRow("no such line") << u"web.ini"_s << QByteArray("Port=8080\r\n") << -1 << false << 0
                                  << QString();
    QTest::newRow("not a number") << u"web.ini"_s << QByteArray("WebPort=abc\r\n") << -1 << false
                                  << 0 << u"WebPort=abc"_s;
    QTest::newRow("too large") << u"web.ini"_s << QByteArray("WebPort=70000\r\n") << -1 << false
                               << 0 << u"WebPort=70000"_s;
}

void TestWeb::config()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, option);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    if (!file.isEmpty())
        QVERIFY(writeFile(dir.path() + u'/' + file, content));
    const WebConfig config = readWebConfig(
        dir.path(), option < 0 ? std::nullopt : std::optional<quint16>(quint16(option)));
    QCOMPARE(config.enabled, enabled);
    QCOMPARE(int(config.port), port);
    if (problem.isEmpty()) {
        QCOMPARE(config.problem, QString());
    } else {
        QVERIFY2(config.problem.contains(problem), qPrintable(config.problem));
        QVERIFY2(config.problem.contains(file), qPrintable(config.problem));
    }
}

// The QR code of an address: a square of a QR size with its three finder patterns, drawn
// with its quiet zone.
void TestWeb::qrCode()
{
    const QByteArray address = "http://192.168.1.10:8080/?key=" + makeKey();
    const QrMatrix matrix = qrEncode(address);
    QVERIFY(matrix.size >= 21);
    QCOMPARE((matrix.size - 17) % 4, 0);
    const auto finder = [&](int left, int top) {
        for (int i = 0; i < 7; ++i) {
            if (!matrix.dark(left + i, top) || !matrix.dark(left + i, top + 6) ||
                !matrix.dark(left, top + i) || !matrix.dark(left + 6, top + i))
                return false;
        }
        return !matrix.dark(left + 1, top + 1) && matrix.dark(left + 3, top + 3);
    };
    QVERIFY(finder(0, 0));
    QVERIFY(finder(matrix.size - 7, 0));
    QVERIFY(finder(0, matrix.size - 7));
    const QImage image = qrImage(matrix, 3);
    QCOMPARE(image.width(), (matrix.size + 8) * 3);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(4 * 3, 4 * 3), QColor(Qt::black));
    QVERIFY(qrEncode("other").modules != matrix.modules);
}

QTEST_GUILESS_MAIN(TestWeb)
#include "tst_web.moc"
