// The console over real loopback sockets: logins and the list, the ten login sockets, the
// start dispatch over ten notice sockets, anomaly lines, reset and exit.
#include "AnsiText.h"
#include "Console.h"
#include "FakeView.h"
#include "Workstation.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    explicit Rig(quint16 noticePort = 1, const QByteArray &ini = "01\r\n")
    {
        ok = dir.isValid() && writeIni(dir.path(), ini);
        ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        settings.noticePort = noticePort;
        console = std::make_unique<Console>(&view, settings);
        console->setGuard([this](const std::function<void()> &body) {
            try {
                body();
            } catch (const std::exception &error) {
                failures.append(QString::fromUtf8(error.what()));
            }
        });
        console->setClock([] { return QTime(8, 30, 5); });
        console->handle([this] { console->StartConsole(); });
    }

    quint16 port() const { return console->loginPort(); }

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

    // Connects from the workstation, waits until the console has taken the connection,
    // sends the pieces, closes, and waits until the console has released its socket (which
    // it does only after reading what arrived).
    bool login(Workstation &ws, const QList<QByteArray> &pieces)
    {
        const int before = busyLoginSockets();
        QTcpSocket *socket = ws.openLogin(port());
        if (!socket || !QTest::qWaitFor([&] { return busyLoginSockets() > before; }, 5000))
            return false;
        for (const QByteArray &piece : pieces) {
            socket->write(piece);
            if (!QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 5000))
                return false;
            if (pieces.size() > 1)
                QTest::qWait(20);
        }
        socket->disconnectFromHost();
        const bool released = QTest::qWaitFor([&] { return busyLoginSockets() == before; }, 5000);
        socket->deleteLater();
        return released;
    }
    bool login(Workstation &ws, const QString &examNumber, const QString &name)
    {
        return login(ws, {ws.loginMessage(examNumber, name)});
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
        // Any free port of the first address; the others are other addresses, so the same
        // number is almost surely free there too.
        ok = listening == 0 || stations[0]->listenForNotice(0);
        port = listening > 0 ? stations[0]->noticePort() : quint16(65000 - first);
        for (int i = 1; ok && i < listening; ++i)
            ok = stations[size_t(i)]->listenForNotice(port);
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

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private slots:
    void logins_data();
    void logins();
    void loginInPieces_data();
    void loginInPieces();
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
    void openLoginSurvivesReset();
    void loginThenResetAtOnce();
};

// A login is given as "<host number>|<message>", sent on a connection of its own.
void TestConsole::logins_data()
{
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("one") << QStringList{u"2|010203 张三+127.0.0.2+"_qs}
                         << QStringList{u"010203    张三      127.0.0.2         08:30:05"_qs}
                         << u"1"_qs << QStringList{};
    QTest::newRow("sorted by exam number")
        << QStringList{u"2|010300 丙+127.0.0.2+"_qs, u"3|010100 甲+127.0.0.3+"_qs,
                       u"4|010200 乙+127.0.0.4+"_qs}
        << QStringList{u"010100    甲        127.0.0.3         08:30:05"_qs,
                       u"010200    乙        127.0.0.4         08:30:05"_qs,
                       u"010300    丙        127.0.0.2         08:30:05"_qs}
        << u"3"_qs << QStringList{};
    QTest::newRow("again from the same workstation")
        << QStringList{u"2|010203 张三+127.0.0.2+"_qs, u"2|010203 张三丰+127.0.0.2+"_qs}
        << QStringList{u"010203    张三丰    127.0.0.2         08:30:05"_qs} << u"1"_qs
        << QStringList{};
    QTest::newRow("again from another workstation")
        << QStringList{u"2|010203 张三+127.0.0.2+"_qs, u"5|010203 张三+127.0.0.5+"_qs}
        << QStringList{u"010203    张三      127.0.0.5         08:30:05"_qs} << u"1"_qs
        << QStringList{};
    QTest::newRow("another site ignored") << QStringList{u"2|020203 张三+127.0.0.2+"_qs}
                                          << QStringList{} << QString() << QStringList{};
    QTest::newRow("another site beside one of ours")
        << QStringList{u"2|020203 张三+127.0.0.2+"_qs, u"3|010001 李四+127.0.0.3+"_qs}
        << QStringList{u"010001    李四      127.0.0.3         08:30:05"_qs} << u"1"_qs
        << QStringList{};
    QTest::newRow("seventh character and tail ignored")
        << QStringList{u"2|010203#欧阳明月光+127.0.0.2+tail+more"_qs}
        << QStringList{u"010203    欧阳明月光127.0.0.2         08:30:05"_qs} << u"1"_qs
        << QStringList{};
    QTest::newRow("address of another machine")
        << QStringList{u"2|010203 张三+10.0.0.9+"_qs} << QStringList{} << QString()
        << QStringList{u"08:30:05  010203张三 登录地址与来源不符，未登记\r\n"_qs};
    QTest::newRow("another loopback address of this machine")
        << QStringList{u"2|010203 张三+127.0.0.9+"_qs}
        << QStringList{u"010203    张三      127.0.0.9         08:30:05"_qs} << u"1"_qs
        << QStringList{};
    QTest::newRow("no address") << QStringList{u"2|010203 张三+"_qs} << QStringList{} << QString()
                                << QStringList{u"08:30:05  010203 登录信息不完整，未登记\r\n"_qs};
    QTest::newRow("empty data") << QStringList{u"2|"_qs} << QStringList{} << QString()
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
        QVERIFY(rig.login(*ws, {message}));
    }
    QTEST(rig.view.list, "list");
    QTEST(rig.view.countText, "count");
    QFETCH(QStringList, log);
    QCOMPARE(rig.view.log, log.join(QString()));
    QCOMPARE(rig.failures, QStringList());
    QVERIFY(rig.console->isListening());
}

// The message may reach the console in several arrivals, even inside one character.
void TestConsole::loginInPieces_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("examNumber");
    QTest::addColumn<QList<int>>("cuts"); // byte offsets where a new arrival begins
    const QByteArray digits("01\r\n");
    const QByteArray chinese = lab::toAnsi(u"考场\r\n");
    QTest::newRow("whole") << digits << u"010203"_qs << QList<int>{};
    QTest::newRow("after the prefix") << digits << u"010203"_qs << QList<int>{2};
    QTest::newRow("inside a character") << digits << u"010203"_qs << QList<int>{8};
    QTest::newRow("before the last plus") << digits << u"010203"_qs << QList<int>{8, 19};
    QTest::newRow("inside the first character of the prefix")
        << chinese << u"考场0203"_qs << QList<int>{1};
    QTest::newRow("inside the second character of the prefix")
        << chinese << u"考场0203"_qs << QList<int>{3};
    QTest::newRow("between the characters of the prefix")
        << chinese << u"考场0203"_qs << QList<int>{2};
}

void TestConsole::loginInPieces()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, examNumber);
    QFETCH(QList<int>, cuts);
    Rig rig(1, ini);
    QVERIFY(rig.ok);
    Workstation ws(2);
    const QByteArray message = ws.loginMessage(examNumber, u"张三"_qs);
    QList<QByteArray> pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces.append(message.mid(from, cut - from));
        from = cut;
    }
    pieces.append(message.mid(from));
    QVERIFY(rig.login(ws, pieces));
    QCOMPARE(rig.view.list,
             QStringList{examNumber + u"    张三      127.0.0.2         08:30:05"_qs});
    QCOMPARE(rig.view.log, QString());
}

// What is left when the workstation closes, cut inside a character, is judged as a whole.
void TestConsole::cutTextAtClose_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("log");
    QTest::newRow("another site") << QByteArray("0\xbf") << QString();
    QTest::newRow("ours, inside the name")
        << QByteArray("010203 \xd5") << u"08:30:05  010203 登录信息不完整，未登记\r\n"_qs;
}

void TestConsole::cutTextAtClose()
{
    QFETCH(QByteArray, sent);
    Rig rig;
    QVERIFY(rig.ok);
    Workstation ws(2);
    QVERIFY(rig.login(ws, {sent}));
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
    eleventh->write(lab[10].loginMessage(examNumber(11), u"十一"_qs));
    QTRY_COMPARE(rig.console->waitingLogins(), 1);
    QTest::qWait(50);
    QCOMPARE(eleventh->state(), QAbstractSocket::ConnectedState);
    QVERIFY(rig.console->isListening());
    QCOMPARE(rig.busyLoginSockets(), SocketCount);
    QCOMPARE(rig.view.countText, QString());

    // The ten still deliver their messages.
    open[3]->write(lab[3].loginMessage(examNumber(4), u"四"_qs));
    QTRY_COMPARE(rig.view.countText, u"1"_qs);

    // Once the workstation on socket 5 closes, the waiting one gets socket 5 and its login
    // counts.
    open[5]->disconnectFromHost();
    QTRY_COMPARE(rig.view.countText, u"2"_qs);
    QVERIFY(!rig.console->acceptFree(5));
    QCOMPARE(rig.busyLoginSockets(), SocketCount);
    QCOMPARE(rig.console->waitingLogins(), 0);
    QVERIFY(rig.view.list.last().startsWith(examNumber(11)));
    eleventh->disconnectFromHost();
    QTRY_VERIFY(rig.console->acceptFree(5));
    QVERIFY(rig.login(lab[11], examNumber(12), u"十二"_qs));
    QCOMPARE(rig.view.countText, u"3"_qs);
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
        QVERIFY(rig.login(ws, examNumber(i), u"甲"_qs));
    QCOMPARE(rig.view.countText, QString::number(SlotCount));
    QVERIFY(rig.login(ws, examNumber(SlotCount + 1), u"乙"_qs));
    QCOMPARE(rig.view.countText, QString::number(SlotCount));
    QCOMPARE(rig.view.list.size(), SlotCount);
    QCOMPARE(rig.view.log, u"08:30:05  010201乙 登录人数已满，未登记\r\n"_qs);
    QVERIFY(rig.login(ws, examNumber(7), u"丙"_qs));
    QCOMPARE(rig.console->registry().slot(7).state, SlotState::LoggedInAgain);
    QCOMPARE(rig.view.list.size(), SlotCount);
    QVERIFY(rig.view.list.contains(u"010007    丙        127.0.0.2         08:30:05"_qs));
}

void TestConsole::dispatchTwentyFive()
{
    constexpr int Count = 25;
    Lab lab(Count, 30);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    for (int i = 0; i < Count; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_qs));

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
    const QStringList names{u"张三"_qs, u"李四"_qs, u"王五"_qs, u"赵六"_qs, u"钱七"_qs,
                            u"孙八"_qs, u"周九"_qs, u"吴十"_qs, u"郑一"_qs, u"冯二"_qs,
                            u"陈三"_qs, u"褚四"_qs, u"卫五"_qs, u"蒋六"_qs};
    for (int i = 0; i < 14; ++i)
        QVERIFY(rig.login(lab[i], examNumber(i + 1), names[i]));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));

    QStringList expected;
    for (int i = 2; i < 14; ++i)
        expected.append(u"08:30:05  "_qs + examNumber(i + 1) + names[i] +
                        u" 网络故障，请重新登录"_qs);
    QVERIFY(rig.view.log.endsWith(u"\r\n"_qs));
    QStringList lines = rig.view.log.split(u"\r\n"_qs, Qt::SkipEmptyParts);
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
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_qs));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(2));
    QCOMPARE(rig.view.log.count(u"网络故障"_qs), 1);

    QVERIFY(lab[2].listenForNotice(lab.port));
    QVERIFY(rig.login(lab[2], examNumber(3), u"考生"_qs));
    QCOMPARE(rig.console->registry().slot(3).state, SlotState::LoggedInAgain);
    QCOMPARE(rig.view.countText, u"3"_qs);
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QVERIFY(lab.allNoticed(3));
    QCOMPARE(lab[0].notices().size(), 1);
    QCOMPARE(lab[1].notices().size(), 1);
    QCOMPARE(lab[2].notices().size(), 1);
    QCOMPARE(lab[2].notices()[0]->received, QByteArray("OK"));
    QCOMPARE(rig.console->registry().slot(3).state, SlotState::Dispatched);
    QCOMPARE(rig.view.log.count(u"网络故障"_qs), 1);
}

// A login sent from one loopback address naming another: the notice goes to the named one.
void TestConsole::noticeToNamedLoopbackAddress()
{
    Lab lab(2, 86, 1);
    QVERIFY(lab.ok);
    Rig rig(lab.port);
    QVERIFY(rig.ok);
    QVERIFY(rig.login(lab[1],
                      {Workstation::loginMessage(examNumber(1), u"甲"_qs, lab[0].addressText())}));
    QCOMPARE(rig.view.countText, u"1"_qs);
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
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_qs));
    QCOMPARE(rig.view.countText, u"1"_qs);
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
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_qs));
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
    QVERIFY(rig.login(lab[Count - 1], examNumber(Count), u"考生"_qs));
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
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_qs));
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
    QTRY_COMPARE(rig.view.log, u"08:30:05  010203 登录信息不完整，未登记\r\n"_qs);
    // The connection stays usable for a message that follows.
    socket->write(ws.loginMessage(u"010204"_qs, u"甲"_qs));
    QTRY_COMPARE(rig.view.countText, u"1"_qs);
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
        QVERIFY(rig.login(lab[i], examNumber(i + 1), u"考生"_qs));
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
    QVERIFY(rig.login(lab[0], examNumber(1), u"甲"_qs));
    QVERIFY(rig.login(lab[1], examNumber(2), u"乙"_qs));
    rig.dispatch();
    QVERIFY(rig.dispatchDone());
    QCOMPARE(rig.view.log.count(u"\r\n"_qs), 1);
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
    QCOMPARE(rig.view.questions,
             QStringList{exit ? u"确认退出监控服务器吗？"_qs : u"确认要做考前准备吗？"_qs});
    if (!answer) {
        QCOMPARE(rig.view.list, list);
        QCOMPARE(rig.view.countText, u"2"_qs);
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
        QVERIFY(rig.login(lab[0], examNumber(2), u"乙"_qs));
        QCOMPARE(rig.view.countText, u"1"_qs);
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
    QVERIFY(rig.login(ws, u"020001"_qs, u"甲"_qs));
    QVERIFY(rig.view.list.isEmpty());
    QVERIFY(rig.login(ws, u"010001"_qs, u"甲"_qs));
    QCOMPARE(rig.view.list.size(), 1);
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QCOMPARE(rig.console->sitePrefix(), u"02"_qs);
    QVERIFY(rig.login(ws, u"010001"_qs, u"甲"_qs));
    QVERIFY(rig.view.list.isEmpty());
    QVERIFY(rig.login(ws, u"020001"_qs, u"甲"_qs));
    QCOMPARE(rig.view.list.size(), 1);

    // An ini gone missing at a reset is the failure of a start.
    QVERIFY(QFile::remove(rig.dir.filePath(u"server.ini"_qs)));
    rig.console->handle([&] { rig.console->PrepareExam(); });
    QCOMPARE(rig.failures.size(), 1);
    QVERIFY2(rig.failures[0].contains(u"server.ini"_qs), qPrintable(rig.failures[0]));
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
    open->write(ws.loginMessage(examNumber(1), u"甲"_qs));
    QTRY_COMPARE(rig.view.countText, u"1"_qs);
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
    const QByteArray message = Workstation::loginMessage(examNumber(1), u"甲"_qs, u"127.0.0.2"_qs);
    QCOMPARE(::send(socket, message.constData(), size_t(message.size()), 0),
             ssize_t(message.size()));
    const linger abortive{1, 0};
    QVERIFY(::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0);
    ::close(socket);
    QTRY_COMPARE(rig.view.countText, u"1"_qs);
    QCOMPARE(rig.view.list, QStringList{u"010001    甲        127.0.0.2         08:30:05"_qs});
    QCOMPARE(rig.view.log, QString());
    QTRY_VERIFY(rig.allLoginSocketsFree());
    QCOMPARE(rig.failures, QStringList());
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
