// The console over real loopback sockets: logins and the list, the ten login sockets, the
// start dispatch over ten notice sockets, anomaly lines, reset and exit.
#include "AnsiText.h"
#include "Console.h"
#include "FakeView.h"
#include "LabError.h"
#include "Workstation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace lab::server;

namespace {

const QString Time = QStringLiteral("08:30:05");

bool writeIni(const QString &folder, const QByteArray &content)
{
    QFile file(folder + QStringLiteral("/server.ini"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// One console with its window as plain data, in a folder of its own, listening on a free
// port; a failure that reaches the console's guard is recorded, not fatal.
struct Rig
{
    explicit Rig(quint16 noticePort = 1, const QByteArray &ini = "01\r\n",
                 std::chrono::milliseconds loginDeadline = LoginDeadline,
                 const std::function<void(const QString &)> &prepare = {},
                 const std::function<void(ConsoleSettings &)> &tweak = {})
    {
        ok = dir.isValid() && writeIni(dir.path(), ini);
        if (prepare)
            prepare(dir.path());
        ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        settings.noticePort = noticePort;
        settings.loginDeadline = loginDeadline;
        if (tweak)
            tweak(settings);
        console = std::make_unique<Console>(&view, settings);
        console->setGuard([this](const std::function<void()> &body) {
            try {
                body();
            } catch (const std::exception &error) {
                failures.append(QString::fromUtf8(error.what()));
            }
        });
        console->setClock([] { return QTime(8, 30, 5); });
        console->setDate([] { return QDate(2026, 5, 18); });
        console->handle([this] { console->StartConsole(); });
    }

    quint16 port() const { return console->loginPort(); }

    // The lines of server.log, decoded, without their line ends.
    QStringList auditLines() const
    {
        QFile file(console->auditLog().path());
        if (!file.open(QIODevice::ReadOnly))
            return {u"<no server.log>"_s};
        const QByteArray bytes = file.readAll();
        if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
            return {u"<server.log does not end in CR LF>"_s};
        return lab::fromAnsi(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts);
    }

    bool allLoginSocketsFree() const
    {
        for (int i = 0; i < SocketCount; ++i) {
            if (!console->acceptFree(i))
                return false;
        }
        return true;
    }
    bool allNoticeSocketsFree() const
    {
        for (int j = 0; j < SocketCount; ++j) {
            if (!console->noticeFree(j))
                return false;
        }
        return true;
    }
    int busyLoginSockets() const
    {
        int busy = 0;
        for (int i = 0; i < SocketCount; ++i)
            busy += console->acceptFree(i) ? 0 : 1;
        return busy;
    }

    // Connects from the workstation, sends the message, closes, and waits until the console
    // has ended the connection (which it does only after reading what arrived).
    bool login(Workstation &ws, const QByteArray &message)
    {
        const quint64 ended = console->loginConnectionsEnded();
        QTcpSocket *socket = ws.openLogin(port());
        if (!socket)
            return false;
        socket->write(message);
        if (!QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 5000))
            return false;
        socket->disconnectFromHost();
        const bool released =
            QTest::qWaitFor([&] { return console->loginConnectionsEnded() > ended; }, 5000);
        socket->deleteLater();
        return released;
    }
    bool login(Workstation &ws, const QString &examNumber, const QString &name)
    {
        return login(ws, ws.loginMessage(examNumber, name));
    }

    void dispatch()
    {
        console->handle([this] { console->DispatchStart(); });
    }
    bool dispatchDone()
    {
        return QTest::qWaitFor([&] { return !console->isDispatching() && allNoticeSocketsFree(); },
                               10000);
    }

    QTemporaryDir dir;
    bool ok = false;
    FakeView view;
    std::unique_ptr<Console> console;
    QStringList failures;
};

// Workstations 127.0.0.<first> onward; those with `listening` accept notices on one port.
struct Lab
{
    Lab(int count, int first, int listening = -1)
    {
        if (listening < 0)
            listening = count;
        for (int i = 0; i < count; ++i)
            stations.push_back(std::make_unique<Workstation>(first + i));
        QList<Workstation *> listeners;
        for (int i = 0; i < listening; ++i)
            listeners.append(stations[size_t(i)].get());
        port = listening > 0 ? Workstation::listenOnOnePort(listeners) : quint16(65000 - first);
        ok = port != 0;
        Workstation::resetNoticeCount();
    }
    Workstation &operator[](int i) { return *stations[size_t(i)]; }
    bool allNoticed(int count)
    {
        return QTest::qWaitFor(
            [&] {
                for (int i = 0; i < count; ++i) {
                    const auto &notices = stations[size_t(i)]->notices();
                    if (notices.isEmpty() || !notices.back()->closedByConsole)
                        return false;
                }
                return true;
            },
            10000);
    }

    std::vector<std::unique_ptr<Workstation>> stations;
    quint16 port = 0;
    bool ok = false;
};

QString examNumber(int i)
{
    return QStringLiteral("01%1").arg(i, 4, 10, QLatin1Char('0'));
}

// How the lines of server.log begin with the rig's date and clock.
const QString AuditStamp = QStringLiteral("2026-05-18 08:30:05  ");

// A short deadline, so that tests of stuck connections do not wait the ten seconds.
constexpr std::chrono::milliseconds ShortDeadline{1000};

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private slots:
    void logins_data();
    void logins();
    void cutTextAtClose_data();
    void cutTextAtClose();
    void eleventhConnectionWaits();
    void registryFull();
    void dispatchTwentyFive();
    void unreachableWorkstations();
    void loginAgainAfterDispatch();
    void noticeToNamedLoopbackAddress();
    void emptyDispatch();
    void resetDuringDispatch();
    void exitDuringDispatch();
    void endlessMessageDropped();
    void secondPressDuringDispatch();
    void confirmations_data();
    void confirmations();
    void prefixReadAtReset();
    void failedResetKeepsTheConsole_data();
    void failedResetKeepsTheConsole();
    void loginPortTaken();
    void openLoginSurvivesReset();
    void loginThenResetAtOnce();
    void burstOfSixty();
    void stuckLoginConnections_data();
    void stuckLoginConnections();
    void waitingLoginSurvivesDispatch();
    void controlCharacters_data();
    void controlCharacters();
    void iniWithByteOrderMark();
    void auditEvents();
    void auditLogUnwritable();
    void auditPressWhileNoticesUnderWay();
    void refusedLogins_data();
    void refusedLogins();
    void oneMachineHoldsManySilentConnections();
    void floodCoalesced_data();
    void floodCoalesced();
};

// A login is given as "<host number>|<message>", sent on a connection of its own.
void TestConsole::logins_data()
{
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("one") << QStringList{u"2|010203 张三+127.0.0.2+"_s}
                         << QStringList{u"010203    张三      127.0.0.2         08:30:05"_s}
                         << u"1"_s << QStringList{};
    QTest::newRow("sorted by exam number")
        << QStringList{u"2|010300 丙+127.0.0.2+"_s, u"3|010100 甲+127.0.0.3+"_s,
                       u"4|010200 乙+127.0.0.4+"_s}
        << QStringList{u"010100    甲        127.0.0.3         08:30:05"_s,
                       u"010200    乙        127.0.0.4         08:30:05"_s,
                       u"010300    丙        127.0.0.2         08:30:05"_s}
        << u"3"_s << QStringList{};
    QTest::newRow("again from the same workstation")
        << QStringList{u"2|010203 张三+127.0.0.2+"_s, u"2|010203 张三丰+127.0.0.2+"_s}
        << QStringList{u"010203    张三丰    127.0.0.2         08:30:05"_s} << u"1"_s
        << QStringList{};
    QTest::newRow("again from another workstation")
        << QStringList{u"2|010203 张三+127.0.0.2+"_s, u"5|010203 张三+127.0.0.5+"_s}
        << QStringList{u"010203    张三      127.0.0.5         08:30:05"_s} << u"1"_s
        << QStringList{};
    // Another site's login is not registered; the log names it, once per exam number.
    QTest::newRow("another site refused")
        << QStringList{u"2|020203 张三+127.0.0.2+"_s} << QStringList{} << QString()
        << QStringList{
               u"08:30:05  020203张三 考号前两位不是本考点的“01”，未登记（127.0.0.2）\r\n"_s};
    QTest::newRow("another site, again and another number")
        << QStringList{u"2|020203 张三+127.0.0.2+"_s, u"2|020203 张三+127.0.0.2+"_s,
                       u"4|020204 李四+127.0.0.4+"_s}
        << QStringList{} << QString()
        << QStringList{
               u"08:30:05  020203张三 考号前两位不是本考点的“01”，未登记（127.0.0.2）\r\n"_s,
               u"08:30:05  020204李四 考号前两位不是本考点的“01”，未登记（127.0.0.4）\r\n"_s};
    QTest::newRow("another site beside one of ours")
        << QStringList{u"2|020203 张三+127.0.0.2+"_s, u"3|010001 李四+127.0.0.3+"_s}
        << QStringList{u"010001    李四      127.0.0.3         08:30:05"_s} << u"1"_s
        << QStringList{
               u"08:30:05  020203张三 考号前两位不是本考点的“01”，未登记（127.0.0.2）\r\n"_s};
    QTest::newRow("another site from elsewhere than it names")
        << QStringList{u"2|020203 张三+10.0.0.9+"_s} << QStringList{} << QString()
        << QStringList{
               u"08:30:05  020203张三 考号前两位不是本考点的“01”，未登记（10.0.0.9，来自 127.0.0.2）\r\n"_s};
    QTest::newRow("another site's text that is no message")
        << QStringList{u"2|02xyz"_s} << QStringList{} << QString() << QStringList{};
    QTest::newRow("seventh character and tail ignored")
        << QStringList{u"2|010203#欧阳明月光+127.0.0.2+tail+more"_s}
        << QStringList{u"010203    欧阳明月光127.0.0.2         08:30:05"_s} << u"1"_s
        << QStringList{};
    QTest::newRow("address of another machine")
        << QStringList{u"2|010203 张三+10.0.0.9+"_s} << QStringList{} << QString()
        << QStringList{u"08:30:05  010203张三 登录地址与来源不符，未登记\r\n"_s};
    QTest::newRow("another loopback address of this machine")
        << QStringList{u"2|010203 张三+127.0.0.9+"_s}
        << QStringList{u"010203    张三      127.0.0.9         08:30:05"_s} << u"1"_s
        << QStringList{};
    QTest::newRow("no address") << QStringList{u"2|010203 张三+"_s} << QStringList{} << QString()
                                << QStringList{u"08:30:05  010203 登录信息不完整，未登记\r\n"_s};
    QTest::newRow("empty data") << QStringList{u"2|"_s} << QStringList{} << QString()
                                << QStringList{};
}

void TestConsole::logins()
{
    QFETCH(QStringList, logins);
    Rig rig;
    QVERIFY(rig.ok);
    std::map<int, std::unique_ptr<Workstation>> stations;
    for (const QString &entry : logins) {
        const int host = entry.section(QLatin1Char('|'), 0, 0).toInt();
        auto &ws = stations[host];
        if (!ws)
            ws = std::make_unique<Workstation>(host);
        const QByteArray message = lab::toAnsi(entry.section(QLatin1Char('|'), 1));
        QVERIFY(rig.login(*ws, message));
    }
    QTEST(rig.view.list, "list");
    QTEST(rig.view.countText, "count");
    QFETCH(QStringList, log);
    QCOMPARE(rig.view.log, log.join(QString()));
    QCOMPARE(rig.failures, QStringList());
    QVERIFY(rig.console->isListening());
}

// What is left when the workstation closes, cut inside a character, is judged as a whole.
void TestConsole::cutTextAtClose_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("log");
    QTest::newRow("another site") << QByteArray("0\xbf") << QString();
    QTest::newRow("ours, inside the name")
        << QByteArray("010203 \xd5") << u"08:30:05  010203 登录信息不完整，未登记\r\n"_s;
}

void TestConsole::cutTextAtClose()
{
    QFETCH(QByteArray, sent);
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QVERIFY(rig.login(ws, sent));
    QTEST(rig.view.log, "log");
    QVERIFY(rig.view.list.isEmpty());
    QCOMPARE(rig.view.countText, QString());
}

void TestConsole::eleventhConnectionWaits()
{
    Rig rig;
    QVERIFY(rig.ok);
    Lab lab(12, 20, 0);
    QList<QTcpSocket *> open;
    for (int i = 0; i < SocketCount; ++i) {
        QTcpSocket *socket = lab[i].openLogin(rig.port());
        QVERIFY(socket);
        open.append(socket);
        QTRY_COMPARE(rig.busyLoginSockets(), i + 1);
    }
    // The eleventh is neither served nor refused: it waits, with what it sent.
    QTcpSocket *eleventh = lab[10].openLogin(rig.port());
    QVERIFY(eleventh);
    eleventh->write(lab[10].loginMessage(examNumber(11), u"十一"_s));
    QTRY_COMPARE(rig.console->waitingLogins(), 1);
    QTest::qWait(50);
    QCOMPARE(eleventh->state(), QAbstractSocket::ConnectedState);
    QVERIFY(rig.console->isListening());
    QCOMPARE(rig.busyLoginSockets(), SocketCount);
    QCOMPARE(rig.view.countText, QString());

    // The ten still deliver their messages.
    open[3]->write(lab[3].loginMessage(examNumber(4), u"四"_s));
    QTRY_COMPARE(rig.view.countText, u"1"_s);

    // Once the workstation on socket 5 closes, the waiting one gets socket 5 and its login
    // counts.
    open[5]->disconnectFromHost();
    QTRY_COMPARE(rig.view.countText, u"2"_s);
    QVERIFY(!rig.console->acceptFree(5));
    QCOMPARE(rig.busyLoginSockets(), SocketCount);
    QCOMPARE(rig.console->waitingLogins(), 0);
    QVERIFY(rig.view.list.last().startsWith(examNumber(11)));
    eleventh->disconnectFromHost();
    QTRY_VERIFY(rig.console->acceptFree(5));
    QVERIFY(rig.login(lab[11], examNumber(12), u"十二"_s));
    QCOMPARE(rig.view.countText, u"3"_s);
    QVERIFY(rig.view.list.last().startsWith(examNumber(12)));
    QVERIFY(rig.view.log.isEmpty());
    delete eleventh;
    qDeleteAll(open);
    QTRY_VERIFY(rig.allLoginSocketsFree());
    QCOMPARE(rig.failures, QStringList());
}

// A new number when all 200 slots are taken is not registered and the log says so; a
// number the registry holds still logs in again.
void TestConsole::registryFull()
{
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    for (int i = 1; i <= SlotCount; ++i)
        QVERIFY(rig.login(ws, examNumber(i), u"甲"_s));
    QCOMPARE(rig.view.countText, QString::number(SlotCount));
    QVERIFY(rig.login(ws, examNumber(SlotCount + 1), u"乙"_s));
    QCOMPARE(rig.view.countText, QString::number(SlotCount));
    QCOMPARE(rig.view.list.size(), SlotCount);
    QCOMPARE(rig.view.log, u"08:30:05  010201乙 登录人数已满，未登记\r\n"_s);
    QVERIFY(rig.login(ws, examNumber(7), u"丙"_s));
    QCOMPARE(rig.console->registry().slot(7).state, SlotState::LoggedInAgain);
    QCOMPARE(rig.view.list.size(), SlotCount);
    QVERIFY(rig.view.list.contains(u"010007    丙        127.0.0.2         08:30:05"_s));
}

void TestConsole::dispatchTwentyFive()
{
    constexpr int Count = 25;
    Lab lab(Count, 30);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_s));

    // The first ten notices are started at once, lowest socket first, before any yield.
    bool checkedFirstTen = false;
    // Logins are refused while the dispatch walks the registry.
    bool listenerClosed = true;
    int seenDuringDispatch = 0;
    lab[0].onNoticeConnection = [&] {
        if (checkedFirstTen)
            return;
        checkedFirstTen = true;
        for (int j = 0; j < SocketCount; ++j) {
            QVERIFY(!rig.console->noticeFree(j));
            QCOMPARE(rig.console->noticeSlot(j), j + 1);
        }
    };
    for (int i = 0; i < Count; ++i) {
        lab[i].onNoticeConnection = [&, first = lab[i].onNoticeConnection] {
            if (rig.console->isDispatching()) {
                ++seenDuringDispatch;
                listenerClosed = listenerClosed && !rig.console->isListening();
            }
            if (first)
                first();
        };
    }
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(Count));
    QVERIFY(checkedFirstTen);
    QVERIFY(listenerClosed);
    QVERIFY(seenDuringDispatch > 0);
    QVERIFY(rig.console->isListening());
    QCOMPARE(rig.view.startEnabledChanges, (QList<bool>{false, true}));
    QVERIFY(Workstation::maxOpenNotices() <= SocketCount);
    QVERIFY(Workstation::maxOpenNotices() >= 1);
    for (int i = 0; i < Count; ++i) {
        QCOMPARE(lab[i].notices().size(), 1);
        QCOMPARE(lab[i].notices()[0]->received, QByteArray("OK"));
        QCOMPARE(rig.console->registry().slot(i + 1).state, SlotState::Dispatched);
    }
    QCOMPARE(rig.view.log, QString());

    // Every slot is Dispatched: a second press reaches nobody.
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QTest::qWait(50);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(lab[i].notices().size(), 1);
    QCOMPARE(rig.failures, QStringList());
}

// Workstations that do not listen for the notice each give one anomaly line and become
// Dispatched; the others get their notice.
void TestConsole::unreachableWorkstations()
{
    Lab lab(14, 60, 2);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"钱七"_s,
                            u"孙八"_s, u"周九"_s, u"吴十"_s, u"郑一"_s, u"冯二"_s,
                            u"陈三"_s, u"褚四"_s, u"卫五"_s, u"蒋六"_s};
    for (int i = 0; i < 14; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), names[i]));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));

    QStringList expected;
    for (int i = 2; i < 14; ++i)
        expected.append(u"08:30:05  "_s + examNumber(i + 1) + names[i] +
                        u" 网络故障，请重新登录"_s);
    QVERIFY(rig.view.log.endsWith(u"\r\n"_s));
    QStringList lines = rig.view.log.split(u"\r\n"_s, Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, expected);
    for (int k = 1; k <= 14; ++k)
        QCOMPARE(rig.console->registry().slot(k).state, SlotState::Dispatched);
    QCOMPARE(lab[0].notices()[0]->received, QByteArray("OK"));
    QCOMPARE(rig.failures, QStringList());
}

// After a failed notice the examinee logs in again; the next press reaches that workstation
// alone.
void TestConsole::loginAgainAfterDispatch()
{
    Lab lab(3, 80, 2);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_s));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));
    QCOMPARE(rig.view.log.count(u"网络故障"_s), 1);

    QVERIFY(lab[2].listenForNotice(lab.port));
    QVERIFY(rig.login(lab[2], examNumber(3), u"考生"_s));
    QCOMPARE(rig.console->registry().slot(3).state, SlotState::LoggedInAgain);
    QCOMPARE(rig.view.countText, u"3"_s);
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(3));
    QCOMPARE(lab[0].notices().size(), 1);
    QCOMPARE(lab[1].notices().size(), 1);
    QCOMPARE(lab[2].notices().size(), 1);
    QCOMPARE(lab[2].notices()[0]->received, QByteArray("OK"));
    QCOMPARE(rig.console->registry().slot(3).state, SlotState::Dispatched);
    QCOMPARE(rig.view.log.count(u"网络故障"_s), 1);
}

// A login sent from one loopback address naming another: the notice goes to the named one.
void TestConsole::noticeToNamedLoopbackAddress()
{
    Lab lab(2, 86, 1);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    QVERIFY(rig.login(lab[1],
                      {Workstation::loginMessage(examNumber(1), u"甲"_s, lab[0].addressText())}));
    QCOMPARE(rig.view.countText, u"1"_s);
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(1));
    QCOMPARE(lab[0].notices()[0]->received, QByteArray("OK"));
    QVERIFY(lab[1].notices().isEmpty());
    QCOMPARE(rig.view.log, QString());
    QCOMPARE(rig.failures, QStringList());
}

void TestConsole::emptyDispatch()
{
    Lab lab(1, 90);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    bool listening = true;
    rig.view.onStartEnabled = [&](bool) { listening = listening && rig.console->isListening(); };
    rig.dispatch();
    QCOMPARE(rig.view.startEnabledChanges, (QList<bool>{false, true}));
    QVERIFY(!listening);
    QVERIFY(rig.console->isListening());
    QVERIFY(rig.allNoticeSocketsFree());
    QTest::qWait(50);
    QVERIFY(lab[0].notices().isEmpty());
    // The listener is back on its port: a login still gets through.
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_s));
    QCOMPARE(rig.view.countText, u"1"_s);
}

// A confirmed reset inside the dispatch's wait ends that dispatch; the console is as after
// a start and the button usable.
void TestConsole::resetDuringDispatch()
{
    constexpr int Count = 15;
    Lab lab(Count, 100);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_s));
    bool reset = false;
    lab[0].onNoticeConnection = [&] {
        if (std::exchange(reset, true))
            return;
        rig.console->handle([&] { rig.console->PrepareExam(); });
    };
    rig.dispatch();
    QVERIFY(reset);
    QVERIFY(rig.dispatchDone());
    QTest::qWait(100);
    QVERIFY(!rig.console->isDispatching());
    QVERIFY(rig.view.startEnabled);
    QVERIFY(rig.console->isListening());
    QCOMPARE(int(rig.console->registry().loginCount()), 0);
    QVERIFY(rig.view.list.isEmpty());
    QCOMPARE(rig.view.countText, QString());
    // Slots beyond the first ten were never reached.
    for (int i = SocketCount; i < Count; ++i)
        QVERIFY(lab[i].notices().isEmpty());
    // A fresh login and dispatch work as after a start.
    QVERIFY(rig.login(lab[Count - 1], examNumber(Count), u"考生"_s));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QTRY_COMPARE(lab[Count - 1].notices().size(), 1);
    QTRY_VERIFY(lab[Count - 1].notices()[0]->closedByConsole);
    QCOMPARE(lab[Count - 1].notices()[0]->received, QByteArray("OK"));
    QCOMPARE(rig.failures, QStringList());
}

// A confirmed exit while notices are under way closes their connections; the dispatch
// stops and nothing further is handled.
void TestConsole::exitDuringDispatch()
{
    constexpr int Count = 13;
    Lab lab(Count, 180);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_s));
    bool exited = false;
    lab[0].onNoticeConnection = [&] {
        if (!std::exchange(exited, true))
            rig.console->handle([&] { rig.console->ExitConsole(); });
    };
    rig.dispatch();
    QVERIFY(exited);
    QCOMPARE(rig.view.ended, 1);
    QVERIFY(!rig.console->isListening());
    // Every notice connection that had been opened is closed by the console.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < Count; ++i) {
                for (const auto &notice : lab[i].notices()) {
                    if (!notice->closedByConsole)
                        return false;
                }
            }
            return true;
        },
        5000));
    for (int i = SocketCount; i < Count; ++i)
        QVERIFY(lab[i].notices().isEmpty());
    QCOMPARE(rig.view.startEnabledChanges, QList<bool>{false});
    QCOMPARE(rig.failures, QStringList());
}

// A connection that keeps sending without ever completing a message is not held in memory
// without bound: past the limit its text is logged as incomplete and dropped.
void TestConsole::endlessMessageDropped()
{
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QTcpSocket *socket = ws.openLogin(rig.port());
    QVERIFY(socket);
    socket->write(QByteArray("010203 ") + QByteArray(MaxLoginMessageBytes, 'x'));
    QTRY_COMPARE(rig.view.log, u"08:30:05  010203 登录信息不完整，未登记\r\n"_s);
    // The connection stays usable for a message that follows.
    socket->write(ws.loginMessage(u"010204"_s, u"甲"_s));
    QTRY_COMPARE(rig.view.countText, u"1"_s);
    delete socket;
    QTRY_VERIFY(rig.allLoginSocketsFree());
}

// A further press while a dispatch waits does not send anyone a second notice.
void TestConsole::secondPressDuringDispatch()
{
    constexpr int Count = 14;
    Lab lab(Count, 120);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_s));
    int presses = 0;
    lab[0].onNoticeConnection = [&] {
        if (presses++ == 0)
            rig.dispatch();
    };
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(Count));
    QTest::qWait(50);
    QCOMPARE(presses, 1);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(lab[i].notices().size(), 1);
    QCOMPARE(rig.view.startEnabledChanges, (QList<bool>{false, true}));
    QCOMPARE(rig.failures, QStringList());
}

void TestConsole::confirmations_data()
{
    QTest::addColumn<bool>("exit");
    QTest::addColumn<bool>("answer");
    QTest::newRow("reset, OK") << false << true;
    QTest::newRow("reset, Cancel") << false << false;
    QTest::newRow("exit, OK") << true << true;
    QTest::newRow("exit, Cancel") << true << false;
}

void TestConsole::confirmations()
{
    QFETCH(bool, exit);
    QFETCH(bool, answer);
    Lab lab(3, 140, 1);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_s));
    QVERIFY(rig.login(lab[1], examNumber(2), u"乙"_s));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QCOMPARE(rig.view.log.count(u"\r\n"_s), 1);
    // A login connection left open by its workstation.
    QTcpSocket *open = lab[2].openLogin(rig.port());
    QVERIFY(open);
    QTRY_COMPARE(rig.busyLoginSockets(), 1);

    const QStringList list = rig.view.list;
    const QString log = rig.view.log;
    const int placements = rig.view.placements;
    rig.view.confirmAnswer = answer;
    rig.view.startEnabledChanges.clear();
    rig.console->handle([&] { exit ? rig.console->ExitConsole() : rig.console->PrepareExam(); });
    // The reset question says how many logins it clears.
    QCOMPARE(rig.view.questions,
             QStringList{
                 exit ? u"确认退出监控服务器吗？"_s
                      : u"确认要做考前准备吗？\n名单上已登录的 2 名考生将被清空，需重新登录。"_s});
    if (!answer) {
        QCOMPARE(rig.view.list, list);
        QCOMPARE(rig.view.countText, u"2"_s);
        QCOMPARE(rig.view.log, log);
        QCOMPARE(int(rig.console->registry().loginCount()), 2);
        QCOMPARE(rig.console->registry().slot(1).state, SlotState::Dispatched);
        QVERIFY(rig.console->isListening());
        QCOMPARE(rig.busyLoginSockets(), 1);
        QCOMPARE(rig.view.placements, placements);
        QCOMPARE(rig.view.ended, 0);
        QCOMPARE(rig.view.startFocused, 0);
        QVERIFY(open->state() == QAbstractSocket::ConnectedState);
    } else if (exit) {
        QCOMPARE(rig.view.ended, 1);
        QVERIFY(!rig.console->isListening());
        QVERIFY(rig.console->hasEnded());
        // The open login connection was closed by the console.
        QTRY_COMPARE(open->state(), QAbstractSocket::UnconnectedState);
        // Nothing is handled any more.
        rig.dispatch();
        QVERIFY(rig.view.startEnabledChanges.isEmpty());
    } else {
        QVERIFY(rig.view.list.isEmpty());
        QCOMPARE(rig.view.countText, QString());
        QCOMPARE(rig.view.log, QString());
        QCOMPARE(int(rig.console->registry().loginCount()), 0);
        QCOMPARE(rig.console->registry().slot(1).state, SlotState::Free);
        QVERIFY(rig.console->registry().slot(1).examNumber.isEmpty());
        QVERIFY(rig.console->isListening());
        QCOMPARE(rig.view.placements, placements + 1);
        QCOMPARE(rig.view.startFocused, 1);
        QVERIFY(rig.allNoticeSocketsFree());
        // A known number counts as a new login again.
        QVERIFY(rig.login(lab[0], examNumber(2), u"乙"_s));
        QCOMPARE(rig.view.countText, u"1"_s);
        QCOMPARE(rig.console->registry().slot(1).state, SlotState::LoggedIn);
    }
    delete open;
    QCOMPARE(rig.failures, QStringList());
}

// A changed first line of server.ini takes effect at the next reset, not before.
void TestConsole::prefixReadAtReset()
{
    Rig rig;
    QVERIFY(rig.ok);
    QVERIFY(writeIni(rig.dir.path(), " 02 \r\n"));
    Workstation ws(2);
    QVERIFY(rig.login(ws, u"020001"_s, u"甲"_s));
    QVERIFY(rig.view.list.isEmpty());
    QVERIFY(rig.login(ws, u"010001"_s, u"甲"_s));
    QCOMPARE(rig.view.list.size(), 1);
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QCOMPARE(rig.console->sitePrefix(), u"02"_s);
    QVERIFY(rig.login(ws, u"010001"_s, u"甲"_s));
    QVERIFY(rig.view.list.isEmpty());
    QVERIFY(rig.login(ws, u"020001"_s, u"甲"_s));
    QCOMPARE(rig.view.list.size(), 1);

    QCOMPARE(rig.failures, QStringList());
}

// A reset that cannot read server.ini keeps the console as it was: the list, the count, the
// registry, the listener; the log says what failed. Once the file is mended, a reset works.
void TestConsole::failedResetKeepsTheConsole_data()
{
    QTest::addColumn<QString>("damage"); // what becomes of server.ini
    QTest::addColumn<QString>("failure");
    QTest::newRow("missing") << u"remove"_s << u"File not found: %1/server.ini"_s;
    QTest::newRow("empty") << u"empty"_s << u"Input past end of file: %1/server.ini"_s;
}

void TestConsole::failedResetKeepsTheConsole()
{
    QFETCH(QString, damage);
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QVERIFY(rig.login(ws, u"010001"_s, u"甲"_s));
    const QStringList list = rig.view.list;
    const QString ini = rig.dir.filePath(u"server.ini"_s);
    QVERIFY(damage == u"remove"_s ? QFile::remove(ini) : writeIni(rig.dir.path(), QByteArray()));
    rig.console->handle([&] { rig.console->PrepareExam(); });

    QFETCH(QString, failure);
    const QString why = failure.arg(rig.dir.path());
    QCOMPARE(rig.failures, QStringList{why});
    QCOMPARE(rig.view.list, list);
    QCOMPARE(rig.view.countText, u"1"_s);
    QCOMPARE(rig.console->registry().loginCount(), 1);
    QVERIFY(rig.console->isListening());
    QVERIFY(!rig.console->hasEnded());
    QCOMPARE(rig.view.ended, 0);
    QCOMPARE(rig.view.log, u"08:30:05  考前准备未完成，名单保留："_s + why + u"\r\n"_s);
    QCOMPARE(rig.auditLines().last(), AuditStamp + u"考前准备未完成，名单保留："_s + why);
    // The console goes on: a login counts, and after the mend a reset empties the list.
    QVERIFY(rig.login(ws, u"010002"_s, u"乙"_s));
    QCOMPARE(rig.view.countText, u"2"_s);
    QVERIFY(writeIni(rig.dir.path(), "01\r\n"));
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QCOMPARE(rig.failures.size(), 1);
    QVERIFY(rig.view.list.isEmpty());
    QVERIFY(rig.console->isListening());
    QVERIFY(rig.login(ws, u"010001"_s, u"甲"_s));
    QCOMPARE(rig.view.countText, u"1"_s);
}

// A login port that another program holds fails the start with the failure named; with no
// guard set, the failure reaches the caller of handle(). The log and server.log keep why;
// once the port is free, a reset starts listening.
void TestConsole::loginPortTaken()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    QTemporaryDir dir;
    QVERIFY(dir.isValid() && writeIni(dir.path(), "01\r\n"));
    FakeView view;
    ConsoleSettings settings;
    settings.folder = dir.path();
    settings.loginPort = holder.serverPort();
    settings.noticePort = 1;
    Console console(&view, settings);
    console.setClock([] { return QTime(8, 30, 5); });
    console.setDate([] { return QDate(2026, 5, 18); });
    QStringList failures;
    try {
        console.handle([&] { console.StartConsole(); });
    } catch (const lab::LabError &error) {
        QCOMPARE(error.kind(), lab::ErrorKind::SocketFailed);
        failures.append(error.message());
    }
    const QString failure =
        u"Socket operation failed: listen on port %1 ("_s.arg(holder.serverPort());
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].startsWith(failure), qPrintable(failures[0]));
    QVERIFY(!console.isListening());
    QFile log(console.auditLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = lab::fromAnsi(log.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    const QString line = u"未能开始接受登录："_s + failures[0] + u"。改好后按“考前准备”再试"_s;
    QCOMPARE(lines, QStringList{AuditStamp + line});
    QCOMPARE(view.log, u"08:30:05  "_s + line + u"\r\n"_s);
    QVERIFY(!console.hasEnded());
    holder.close();
    console.handle([&] { console.PrepareExam(); });
    QVERIFY(console.isListening());
}

// A login connection open at a reset keeps its socket; its message counts in the new
// registry, and the socket is free again once the workstation closes.
void TestConsole::openLoginSurvivesReset()
{
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QTcpSocket *open = ws.openLogin(rig.port());
    QVERIFY(open);
    QTRY_COMPARE(rig.busyLoginSockets(), 1);
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QVERIFY(!rig.console->acceptFree(0));
    open->write(ws.loginMessage(examNumber(1), u"甲"_s));
    QTRY_COMPARE(rig.view.countText, u"1"_s);
    open->disconnectFromHost();
    QTRY_VERIFY(rig.console->acceptFree(0));
    delete open;
    QCOMPARE(rig.failures, QStringList());
}

// A workstation that sends its whole message and resets the connection at once, before the
// console has taken the connection: the message still counts, as sent from that workstation.
void TestConsole::loginThenResetAtOnce()
{
    Rig rig;
    QVERIFY(rig.ok);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(socket >= 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002); // 127.0.0.2
    QVERIFY(::bind(socket, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(rig.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0);
    const QByteArray message = Workstation::loginMessage(examNumber(1), u"甲"_s, u"127.0.0.2"_s);
    QCOMPARE(::send(socket, message.constData(), size_t(message.size()), 0),
             ssize_t(message.size()));
    const linger abortive{1, 0};
    QVERIFY(::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0);
    ::close(socket);
    QTRY_COMPARE(rig.view.countText, u"1"_s);
    QCOMPARE(rig.view.list, QStringList{u"010001    甲        127.0.0.2         08:30:05"_s});
    QCOMPARE(rig.view.log, QString());
    QTRY_VERIFY(rig.allLoginSocketsFree());
    QCOMPARE(rig.failures, QStringList());
}

// Sixty workstations send their login at the same moment: every one is registered, the
// console never serving more than ten login connections at once.
void TestConsole::burstOfSixty()
{
    constexpr int Count = 60;
    Rig rig;
    QVERIFY(rig.ok);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < Count; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(10 + i);
        auto socket = std::make_unique<QTcpSocket>();
        QVERIFY(socket->bind(QHostAddress(address), 0));
        QTcpSocket *raw = socket.get();
        const QByteArray message = Workstation::loginMessage(examNumber(i + 1), u"考生"_s, address);
        connect(raw, &QTcpSocket::connected, raw, [raw, message] {
            raw->write(message);
            raw->disconnectFromHost();
        });
        sockets.push_back(std::move(socket));
    }
    int mostBusy = 0;
    qsizetype mostWaiting = 0;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &watch, [&] {
        mostBusy = std::max(mostBusy, rig.busyLoginSockets());
        mostWaiting = std::max(mostWaiting, rig.console->waitingLogins());
    });
    watch.start();
    for (auto &socket : sockets)
        socket->connectToHost(QHostAddress::LocalHost, rig.port());
    QTRY_COMPARE_WITH_TIMEOUT(rig.view.countText, QString::number(Count), 20000);
    QTRY_VERIFY(rig.allLoginSocketsFree());
    watch.stop();
    QCOMPARE(rig.view.list.size(), Count);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.console->registry().find(examNumber(i + 1)) > 0);
    QCOMPARE(rig.view.log, QString());
    QVERIFY(mostBusy <= SocketCount);
    // More came at once than there are sockets: some had to wait, and none was lost.
    QVERIFY(mostWaiting > 0);
    QCOMPARE(rig.console->waitingLogins(), 0);
    QCOMPARE(rig.failures, QStringList());
}

// Ten connections that never finish a message hold every login socket. A workstation that
// logs in meanwhile does not wait for their deadline: the connection that does least for a
// login (held longest among those that sent nothing, else whose login is done, else whose
// message stalled) gives its socket up, and the login is registered within a second. The
// others are closed at their deadline, each with a line naming the address it came from.
void TestConsole::stuckLoginConnections_data()
{
    QTest::addColumn<QByteArray>("sent"); // what each stuck connection sends, "" for nothing
    QTest::addColumn<bool>("whole");      // it is a whole message of this site
    QTest::addColumn<QString>("givenUp"); // the line of the one that gave way, after its time
    QTest::newRow("nothing") << QByteArray() << false << u"127.0.0.40 连接未发送登录信息，已关闭"_s;
    QTest::newRow("half a message")
        << lab::toAnsi(u"010999 张") << false << u"010999 登录信息不完整，未登记"_s;
    QTest::newRow("a whole message, left open") << QByteArray() << true << QString();
}

void TestConsole::stuckLoginConnections()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, whole);
    QFETCH(QString, givenUp);
    constexpr std::chrono::milliseconds Deadline{3000};
    Rig rig(1, "01\r\n", Deadline);
    QVERIFY(rig.ok);
    constexpr int First = 40;
    Lab lab(SocketCount + 1, First, 0);
    QList<QTcpSocket *> stuck;
    for (int i = 0; i < SocketCount; ++i) {
        QTcpSocket *socket = lab[i].openLogin(rig.port());
        QVERIFY(socket);
        stuck.append(socket);
        socket->write(whole ? lab[i].loginMessage(examNumber(100 + i), u"考生"_s) : sent);
        QTRY_COMPARE(rig.busyLoginSockets(), i + 1);
    }
    if (whole)
        QTRY_COMPARE(rig.view.list.size(), SocketCount);
    QElapsedTimer waited;
    waited.start();
    QTcpSocket *late = lab[SocketCount].openLogin(rig.port());
    QVERIFY(late);
    late->write(lab[SocketCount].loginMessage(examNumber(1), u"甲"_s));
    late->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(rig.console->registry().find(examNumber(1)) > 0, 5000);
    QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
    // The console closed every stuck connection, the others at their deadline.
    for (QTcpSocket *socket : std::as_const(stuck))
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 6000);
    QTRY_VERIFY(rig.allLoginSocketsFree());
    QCOMPARE(rig.view.list.size(), whole ? SocketCount + 1 : 1);
    QVERIFY(rig.view.list.contains(u"010001    甲        127.0.0.50        08:30:05"_s));

    // A connection that delivered its message lost nothing and is not an anomaly.
    QStringList shown;
    QStringList closedLater;
    for (int i = 1; i < SocketCount; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(First + i);
        shown.append(u"08:30:05  "_s + address + u" 登录超时未完成，连接已关闭"_s);
        closedLater.append(
            AuditStamp + address +
            (whole ? u" 登录后连接未关闭，已关闭"_s : u" 登录超时未完成，连接已关闭"_s));
    }
    if (!whole)
        shown.prepend(u"08:30:05  "_s + givenUp);
    else
        shown.clear();
    QStringList log = rig.view.log.split(u"\r\n"_s, Qt::SkipEmptyParts);
    log.sort();
    shown.sort();
    QCOMPARE(log, shown);
    // server.log: the one that gave way, then the waiting workstation, then the deadlines.
    const QStringList lines = rig.auditLines();
    const qsizetype registered = lines.indexOf(AuditStamp + u"登记 010001 甲 127.0.0.50"_s);
    QVERIFY2(registered > 0, qPrintable(lines.join(u'\n')));
    const QString gaveWay =
        AuditStamp + (whole ? u"127.0.0.40 登录后连接未关闭，已关闭"_s : givenUp);
    QCOMPARE(lines.value(registered - 1), gaveWay);
    QStringList after = lines.mid(registered + 1);
    after.sort();
    QCOMPARE(after, closedLater);
    qDeleteAll(stuck);
    QCOMPARE(rig.failures, QStringList());
}

// A request waiting for a login socket when a dispatch closes the listener is not dropped:
// it is served once a socket is free.
void TestConsole::waitingLoginSurvivesDispatch()
{
    Rig rig;
    QVERIFY(rig.ok);
    Lab lab(SocketCount + 1, 160, 0);
    QList<QTcpSocket *> open;
    for (int i = 0; i < SocketCount; ++i) {
        QTcpSocket *socket = lab[i].openLogin(rig.port());
        QVERIFY(socket);
        open.append(socket);
    }
    QTRY_COMPARE(rig.busyLoginSockets(), SocketCount);
    QTcpSocket *waiting = lab[SocketCount].openLogin(rig.port());
    QVERIFY(waiting);
    waiting->write(lab[SocketCount].loginMessage(examNumber(1), u"甲"_s));
    QTRY_COMPARE(rig.console->waitingLogins(), 1);
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QCOMPARE(rig.console->waitingLogins(), 1);
    QVERIFY(rig.console->isListening());
    open[0]->disconnectFromHost();
    QTRY_COMPARE(rig.view.countText, u"1"_s);
    QCOMPARE(rig.view.list, QStringList{u"010001    甲        127.0.0.170       08:30:05"_s});
    QCOMPARE(rig.view.log, QString());
    delete waiting;
    qDeleteAll(open);
    QTRY_VERIFY(rig.allLoginSocketsFree());
    QCOMPARE(rig.failures, QStringList());
}

// A control character anywhere in a login keeps it off the list; the log line shows each
// one as a mark, so no text from the network can start a line of its own.
void TestConsole::controlCharacters_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("log");
    QTest::newRow("CR LF and a forged line in the name")
        << lab::toAnsi(u"010203 张三\r\n12:00:00  129999伪造 网络故障，请重新登录+127.0.0.2+"_s)
        << u"08:30:05  010203张三□□12:00:00  129999伪造 网络故障，请重新登录 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("line feed in the exam number")
        << lab::toAnsi(u"01\n203 张三+127.0.0.2+"_s)
        << u"08:30:05  01□203张三 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("tab in the name") << lab::toAnsi(u"010203 张\t三+127.0.0.2+"_s)
                                     << u"08:30:05  010203张□三 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("127 in the name") << lab::toAnsi(u"010203 张三\x7f+127.0.0.2+"_s)
                                     << u"08:30:05  010203张三□ 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("zero byte in the name") << QByteArray("010203 \0+127.0.0.2+", 19)
                                           << u"08:30:05  010203□ 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("CR at the end of the address")
        << lab::toAnsi(u"010203 张三+127.0.0.2\r+"_s)
        << u"08:30:05  010203张三 登录信息含控制字符，未登记\r\n"_s;
    QTest::newRow("line end in a message that is not whole")
        << QByteArray("01\r\n") << u"08:30:05  01□□ 登录信息不完整，未登记\r\n"_s;
}

void TestConsole::controlCharacters()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, log);
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QVERIFY(rig.login(ws, sent));
    QCOMPARE(rig.view.log, log);
    QVERIFY(rig.view.list.isEmpty());
    QCOMPARE(rig.view.countText, QString());
    QCOMPARE(rig.console->registry().find(u"010203"_s), 0);
    const QStringList lines = rig.auditLines();
    QCOMPARE(lines.size(), 2); // the start, and this line
    QCOMPARE(lines.last(), AuditStamp + log.mid(10).chopped(2));
    QCOMPARE(rig.failures, QStringList());
}

// server.ini saved with a UTF-8 byte-order mark, as Windows Notepad does: the site prefix is
// still its first two characters, and logins of the site count.
void TestConsole::iniWithByteOrderMark()
{
    Rig rig(1, "\xef\xbb\xbf"
               "01\r\n");
    QVERIFY(rig.ok);
    QCOMPARE(rig.failures, QStringList());
    QCOMPARE(rig.console->sitePrefix(), u"01"_s);
    Workstation ws(2);
    QVERIFY(rig.login(ws, examNumber(1), u"甲"_s));
    QCOMPARE(rig.view.countText, u"1"_s);
}

// Every kind of event leaves its line in server.log, after what the file already held.
void TestConsole::auditEvents()
{
    Lab lab(3, 150, 2);
    QVERIFY(lab.ok);
    Rig rig(lab.port, "01\r\n", LoginDeadline, [](const QString &folder) {
        QFile old(folder + u"/server.log"_s);
        if (old.open(QIODevice::WriteOnly))
            old.write(lab::toAnsi(u"2026-05-17 17:00:00  退出系统\r\n"_s));
    });
    QVERIFY(rig.ok);
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_s));
    QVERIFY(rig.login(lab[1], examNumber(2), u"乙"_s));
    QVERIFY(rig.login(lab[2], examNumber(3), u"丙"_s));
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_s));
    QVERIFY(rig.login(lab[1], Workstation::loginMessage(examNumber(4), u"丁"_s, u"10.0.0.9"_s)));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));
    QTRY_VERIFY(rig.auditLines().last().contains(u"开始考试结束"_s));
    rig.console->handle([&] { rig.console->PrepareExam(); });
    rig.console->handle([&] { rig.console->ExitConsole(); });

    QStringList lines = rig.auditLines();
    QVERIFY2(lines.size() == 15, qPrintable(lines.join(u'\n')));
    // The notices run side by side: their lines come in any order.
    std::sort(lines.begin() + 8, lines.begin() + 11);
    QStringList expected{u"2026-05-17 17:00:00  退出系统"_s};
    for (const QString &event : {
             u"开始接受登录，考号前两位 01"_s,
             u"登记 010001 甲 127.0.0.150"_s,
             u"登记 010002 乙 127.0.0.151"_s,
             u"登记 010003 丙 127.0.0.152"_s,
             u"再次登记 010001 甲 127.0.0.150"_s,
             u"010004丁 登录地址与来源不符，未登记"_s,
             u"开始考试"_s,
             u"010003丙 网络故障，请重新登录"_s,
             u"已通知 010001甲 127.0.0.150"_s,
             u"已通知 010002乙 127.0.0.151"_s,
             u"开始考试结束：已通知 2 台，失败 1 台"_s,
             u"考前准备：名单已清空"_s,
             u"开始接受登录，考号前两位 01"_s,
             u"退出系统"_s,
         })
        expected.append(AuditStamp + event);
    QCOMPARE(lines, expected);
    QCOMPARE(rig.failures, QStringList());
}

// A server.log that cannot be written is reported once in the anomaly log; the console goes
// on, and writes to the log again once it can.
void TestConsole::auditLogUnwritable()
{
    Rig rig(1, "01\r\n", LoginDeadline,
            [](const QString &folder) { QDir(folder).mkdir(u"server.log"_s); });
    QVERIFY(rig.ok);
    const QString path = rig.console->auditLog().path();
    Workstation ws(2);
    QVERIFY(rig.login(ws, examNumber(1), u"甲"_s));
    QVERIFY(rig.login(ws, Workstation::loginMessage(examNumber(2), u"乙"_s, u"10.0.0.9"_s)));
    QVERIFY(rig.login(ws, examNumber(3), u"丙"_s));
    QCOMPARE(rig.view.countText, u"2"_s);
    QCOMPARE(rig.view.log, u"08:30:05  server.log 无法写入，事件未记录：Cannot open "_s + path +
                               u" (Is a directory)\r\n"_s +
                               u"08:30:05  010002乙 登录地址与来源不符，未登记\r\n"_s);

    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(rig.login(ws, examNumber(4), u"丁"_s));
    QCOMPARE(rig.auditLines(), QStringList{AuditStamp + u"登记 010004 丁 127.0.0.2"_s});
    QCOMPARE(rig.view.log.count(u"无法写入"_s), 1);
    QCOMPARE(rig.failures, QStringList());
}

// A press once the walk is done but its notices are still under way: the first dispatch's end
// is logged before the second one begins.
void TestConsole::auditPressWhileNoticesUnderWay()
{
    Lab lab(2, 196);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_s));
    QVERIFY(rig.login(lab[1], examNumber(2), u"乙"_s));
    bool pressed = false;
    bool walkDone = false;
    lab[0].onNoticeConnection = [&] {
        if (std::exchange(pressed, true))
            return;
        walkDone = !rig.console->isDispatching();
        rig.dispatch();
    };
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));
    QVERIFY(pressed);
    QVERIFY(walkDone);
    QTRY_COMPARE(rig.auditLines().size(), 9);
    QStringList lines = rig.auditLines().mid(3);
    std::sort(lines.begin() + 1, lines.begin() + 3);
    QCOMPARE(lines,
             (QStringList{AuditStamp + u"开始考试"_s, AuditStamp + u"已通知 010001甲 127.0.0.196"_s,
                          AuditStamp + u"已通知 010002乙 127.0.0.197"_s,
                          AuditStamp + u"开始考试结束：已通知 2 台，失败 0 台"_s,
                          AuditStamp + u"开始考试"_s,
                          AuditStamp + u"开始考试结束：已通知 0 台，失败 0 台"_s}));
    QCOMPARE(rig.failures, QStringList());
}

// Every whole login that is not registered is told to whoever watches (the web page), with
// what the log says; another site's exam number once until the next reset, with the site
// prefix in force and the address in its line.
void TestConsole::refusedLogins_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message"); // sent twice from 127.0.0.2
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("signalled"); // exam number|name|address|reason
    QTest::newRow("another site")
        << QByteArray("01\r\n") << u"020203 张三+127.0.0.2+"_s
        << u"08:30:05  020203张三 考号前两位不是本考点的“01”，未登记（127.0.0.2）\r\n"_s
        << QStringList{u"020203|张三|127.0.0.2|考号前两位不是本考点的“01”"_s};
    QTest::newRow("no site prefix in server.ini")
        << QByteArray("  \r\n") << u"020203 张三+127.0.0.2+"_s
        << u"08:30:05  020203张三 未登记：server.ini 第一行没有考号前两位（127.0.0.2）\r\n"_s
        << QStringList{u"020203|张三|127.0.0.2|server.ini 第一行没有考号前两位"_s};
    QTest::newRow("an address not its own")
        << QByteArray("01\r\n") << u"010203 张三+10.0.0.9+"_s
        << u"08:30:05  010203张三 登录地址与来源不符，未登记\r\n"_s
        << QStringList{u"010203|张三|10.0.0.9|登录地址与来源不符，未登记"_s};
    QTest::newRow("a control character")
        << QByteArray("01\r\n") << u"010203 张\t三+127.0.0.2+"_s
        << u"08:30:05  010203张□三 登录信息含控制字符，未登记\r\n"_s
        << QStringList{u"010203|张\t三|127.0.0.2|登录信息含控制字符，未登记"_s};
}

void TestConsole::refusedLogins()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);
    QFETCH(QString, line);
    QFETCH(QStringList, signalled);
    Rig rig(1, ini);
    QVERIFY(rig.ok);
    QStringList seen;
    connect(rig.console.get(), &Console::loginRefused, rig.console.get(),
            [&](const QString &examNumber, const QString &name, const QString &address,
                const QString &reason) {
                seen.append(examNumber + u'|' + name + u'|' + address + u'|' + reason);
            });
    Workstation ws(2);
    QVERIFY(rig.login(ws, lab::toAnsi(message)));
    QVERIFY(rig.login(ws, lab::toAnsi(message)));
    QCOMPARE(rig.view.log, line);
    QCOMPARE(seen, signalled);
    QVERIFY(rig.view.list.isEmpty());
    QCOMPARE(rig.auditLines().last(), AuditStamp + line.mid(10).chopped(2));
    // After a reset the same login is named again.
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QVERIFY(rig.login(ws, lab::toAnsi(message)));
    QCOMPARE(rig.view.log, line);
    QCOMPARE(seen, signalled + signalled);
    QCOMPARE(rig.failures, QStringList());
}

// One machine holding hundreds of silent connections does not hold up another's login: its
// connections beyond a few are closed as they come, the ones it keeps hold only a few login
// sockets, and the login from elsewhere is registered within a second.
void TestConsole::oneMachineHoldsManySilentConnections()
{
    constexpr int Count = 300;
    Rig rig;
    QVERIFY(rig.ok);
    std::vector<int> held;
    const auto closeAll = qScopeGuard([&] {
        for (const int socket : held)
            ::close(socket);
    });
    for (int i = 0; i < Count; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(socket >= 0);
        held.push_back(socket);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000002); // 127.0.0.2
        QVERIFY(::bind(socket, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(rig.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int connected = ::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to);
        QVERIFY(connected == 0 || errno == EINPROGRESS);
    }
    QTRY_VERIFY(rig.console->loginConnectionsEnded() >=
                quint64(Count - WaitingPerAddressLimit - LoginSocketsPerAddress));
    QVERIFY(rig.busyLoginSockets() <= LoginSocketsPerAddress);
    QVERIFY(rig.console->waitingLogins() <= WaitingPerAddressLimit);

    Workstation ws(3);
    QElapsedTimer waited;
    waited.start();
    QTcpSocket *socket = ws.openLogin(rig.port());
    QVERIFY(socket);
    socket->write(ws.loginMessage(examNumber(1), u"甲"_s));
    QTRY_COMPARE(rig.view.countText, u"1"_s);
    QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
    delete socket;
    // The flood is one line, not one per connection.
    QCOMPARE(rig.view.log, u"08:30:05  127.0.0.2 同一地址的连接过多，已关闭\r\n"_s);
    QCOMPARE(rig.failures, QStringList());
}

// A flood of lines of one kind from one address: the first is written, the rest are counted
// and the count is written once the flood has been quiet for a moment. Another address's line
// in between is its own; after the count, the next one from the flooding address is written
// in full again. server.log holds the same lines.
void TestConsole::floodCoalesced_data()
{
    QTest::addColumn<QString>("message"); // from 127.0.0.2, then once from 127.0.0.3
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("count");
    QTest::newRow("incomplete messages")
        << u"12abc"_s << u"12abc 登录信息不完整，未登记"_s << u"12abc 登录信息不完整，未登记"_s
        << u"127.0.0.2 又有 59 次：登录信息不完整，未登记"_s;
    QTest::newRow("addresses not their own")
        << u"120001 甲+10.0.0.9+"_s << u"120001甲 登录地址与来源不符，未登记"_s
        << u"120001甲 登录地址与来源不符，未登记"_s
        << u"127.0.0.2 又有 59 次：登录地址与来源不符，未登记"_s;
}

void TestConsole::floodCoalesced()
{
    QFETCH(QString, message);
    constexpr int Count = 60;
    Rig rig(1, "12\r\n", LoginDeadline, {}, [](ConsoleSettings &settings) {
        settings.repeatQuiet = std::chrono::milliseconds(500);
    });
    QVERIFY(rig.ok);
    Workstation flood(2);
    Workstation elsewhere(3);
    for (int i = 0; i < Count; ++i) {
        QVERIFY(rig.login(flood, lab::toAnsi(message)));
        if (i == Count / 2)
            QVERIFY(rig.login(elsewhere, lab::toAnsi(message)));
    }
    QFETCH(QString, first);
    QFETCH(QString, other);
    const QString during = u"08:30:05  "_s + first + u"\r\n08:30:05  "_s + other + u"\r\n"_s;
    QCOMPARE(rig.view.log, during);
    QFETCH(QString, count);
    QTRY_COMPARE(rig.view.log, during + u"08:30:05  "_s + count + u"\r\n"_s);
    QVERIFY(rig.login(flood, lab::toAnsi(message)));
    QCOMPARE(rig.view.log.count(u"\r\n"_s), 4);
    QVERIFY(rig.view.log.endsWith(first + u"\r\n"_s));
    QCOMPARE(rig.auditLines().mid(1), (QStringList{AuditStamp + first, AuditStamp + other,
                                                   AuditStamp + count, AuditStamp + first}));
    QCOMPARE(rig.failures, QStringList());
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
