// The socket layer: an event of a connection that was closed, with the link reused at once
// for another one, never comes out of the link; the new connection's events do.
#include "LabError.h"
#include "ServerConstants.h"
#include "TcpLink.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace lab::server;

namespace {

// Runs a function from a posted event of its own priority.
class Runner : public QObject
{
public:
    explicit Runner(std::function<void()> body) : m_body(std::move(body)) {}
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_body();
        return true;
    }

private:
    std::function<void()> m_body;
};

} // namespace

class TestTcpLink : public QObject
{
    Q_OBJECT
private slots:
    void staleEventDropped_data();
    void staleEventDropped();
    void sendCompleteAfterAllBytes();
    void sendAfterThePeerBrokeOffFails_data();
    void sendAfterThePeerBrokeOffFails();
    void resetBeforeEstablishedFailsOnce();
    void listenerQueue();
    void listenerServesReadyFirst();
    void failuresNameTheOperation();
};

void TestTcpLink::staleEventDropped_data()
{
    QTest::addColumn<bool>("peerCloses"); // else the peer sends data
    QTest::newRow("data of the old connection") << false;
    QTest::newRow("close of the old connection") << true;
}

void TestTcpLink::staleEventDropped()
{
    QFETCH(bool, peerCloses);
    QTcpServer first;
    QTcpServer second;
    QVERIFY(first.listen(QHostAddress::LocalHost, 0));
    QVERIFY(second.listen(QHostAddress::LocalHost, 0));

    TcpLink link;
    QSignalSpy connected(&link, &TcpLink::connected);
    QSignalSpy arrived(&link, &TcpLink::dataArrived);
    QSignalSpy closed(&link, &TcpLink::closedByPeer);
    QSignalSpy failed(&link, &TcpLink::failed);
    link.connectTo(QHostAddress::LocalHost, first.serverPort());
    QTRY_COMPARE(connected.size(), 1);
    QTRY_VERIFY(first.hasPendingConnections());
    QTcpSocket *peer = first.nextPendingConnection();

    // As soon as the old connection's event has been posted by the link, a reset-like step
    // that runs ahead of it closes the link and reuses it for a new connection.
    bool reused = false;
    Runner reuse([&] {
        link.close();
        link.connectTo(QHostAddress::LocalHost, second.serverPort());
        reused = true;
    });
    auto *socket = link.findChild<QTcpSocket *>();
    QVERIFY(socket);
    const auto hook = [&] {
        if (!reused)
            QCoreApplication::postEvent(&reuse, new QEvent(QEvent::User), Qt::HighEventPriority);
    };
    if (peerCloses) {
        connect(socket, &QTcpSocket::disconnected, &reuse, hook);
        peer->disconnectFromHost();
    } else {
        connect(socket, &QTcpSocket::readyRead, &reuse, hook);
        peer->write("old");
    }
    QTRY_VERIFY(reused);
    QTRY_COMPARE(connected.size(), 2);
    QTest::qWait(50);
    QCOMPARE(arrived.size(), 0);
    QCOMPARE(closed.size(), 0);
    QCOMPARE(failed.size(), 0);
    QVERIFY(link.takeArrived().isEmpty());

    // The new connection delivers its own events.
    QTRY_VERIFY(second.hasPendingConnections());
    QTcpSocket *next = second.nextPendingConnection();
    next->write("new");
    QTRY_COMPARE(arrived.size(), 1);
    QCOMPARE(link.takeArrived(), QByteArray("new"));
    next->disconnectFromHost();
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!link.isClosed());
    link.close();
    QVERIFY(link.isClosed());
}

// Send-complete comes once every byte has gone out, and once only.
void TestTcpLink::sendCompleteAfterAllBytes()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpLink link;
    QSignalSpy connected(&link, &TcpLink::connected);
    QSignalSpy sent(&link, &TcpLink::sendComplete);
    link.connectTo(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(connected.size(), 1);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    const QByteArray bytes(1 << 20, 'k');
    link.send(bytes);
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return received.size() == bytes.size() && sent.size() > 0;
        },
        10000));
    QTest::qWait(20);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(received, bytes);
}

// A send on a connection the peer has just broken comes out as the error event, once.
void TestTcpLink::sendAfterThePeerBrokeOffFails_data()
{
    QTest::addColumn<bool>("reset"); // else the peer closes in order
    QTest::newRow("peer resets") << true;
    QTest::newRow("peer closes") << false;
}

// The connection failed once, however the socket tells of it: its error signal, the send
// that finds it unconnected, or both in either order.
void TestTcpLink::sendAfterThePeerBrokeOffFails()
{
    QFETCH(bool, reset);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TcpLink link;
    QSignalSpy connected(&link, &TcpLink::connected);
    QSignalSpy failed(&link, &TcpLink::failed);
    QSignalSpy sent(&link, &TcpLink::sendComplete);
    link.connectTo(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(connected.size(), 1);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    if (reset)
        peer->abort();
    else
        peer->disconnectFromHost();
    auto *socket = link.findChild<QTcpSocket *>();
    QVERIFY(socket);
    QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    link.send("OK");
    QTRY_COMPARE(failed.size(), 1);
    QTest::qWait(50);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(sent.size(), 0);
}

// A connection that the peer accepts and resets before the link has seen it established is
// a failed connection: the error event comes once, and the peer gets no second connection.
void TestTcpLink::resetBeforeEstablishedFailsOnce()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&where), length) == 0);
    QVERIFY(::listen(listener, 8) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&where), &length) == 0);
    const auto pendingConnection = [&](int timeoutMs) {
        pollfd ready{listener, POLLIN, 0};
        return ::poll(&ready, 1, timeoutMs) == 1;
    };

    TcpLink link;
    QSignalSpy connected(&link, &TcpLink::connected);
    QSignalSpy failed(&link, &TcpLink::failed);
    link.connectTo(QHostAddress::LocalHost, ntohs(where.sin_port));
    // The handshake completes in the kernel; the peer takes the connection and resets it
    // before the link's event loop has run.
    QVERIFY(pendingConnection(2000));
    const int accepted = ::accept(listener, nullptr, nullptr);
    QVERIFY(accepted >= 0);
    const linger abortive{1, 0};
    QVERIFY(::setsockopt(accepted, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0);
    ::close(accepted);
    QThread::msleep(20);

    QTRY_COMPARE(failed.size(), 1);
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(connected.size(), 0);
    const bool secondConnection = pendingConnection(0);
    ::close(listener);
    QVERIFY(!secondConnection);
}

// Requests that have sent something wait in the order they came; past the limit the rest stay
// in the system's queue until there is room again. Closing the listener first takes in what
// the system holds, and keeps every waiting request; only dropping them ends their
// connections.
void TestTcpLink::listenerQueue()
{
    LoginListener listener;
    listener.listen(0);
    const int count = int(WaitingLoginLimit) + 6; // two still with the system at the close
    const auto address = [](int i) {
        return QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250));
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QTcpSocket>();
        QVERIFY(client->bind(address(i), 0));
        client->connectToHost(QHostAddress::LocalHost, listener.port());
        QTRY_COMPARE(client->state(), QAbstractSocket::ConnectedState);
        client->write("x");
        QVERIFY(client->waitForBytesWritten(1000));
        clients.push_back(std::move(client));
    }
    QTRY_COMPARE(listener.waitingCount(), WaitingLoginLimit);
    QTest::qWait(50);
    QCOMPARE(listener.waitingCount(), WaitingLoginLimit);
    QVERIFY(listener.hasReady());

    // Oldest first; each one taken makes room for one the system held.
    for (int i = 0; i < 4; ++i) {
        QHostAddress peer;
        const qintptr descriptor = listener.takeNext(&peer);
        QVERIFY(descriptor >= 0);
        QVERIFY2(peer.isEqual(address(i), QHostAddress::ConvertV4MappedToIPv4),
                 qPrintable(peer.toString()));
        ::close(int(descriptor));
        QTRY_COMPARE(listener.waitingCount(), WaitingLoginLimit);
    }
    listener.close();
    QVERIFY(!listener.isListening());
    QCOMPARE(listener.waitingCount(), WaitingLoginLimit + 2);
    QCOMPARE(clients.back()->state(), QAbstractSocket::ConnectedState);
    listener.dropWaiting();
    QVERIFY(!listener.hasWaiting());
    for (const auto &client : clients)
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    QHostAddress peer;
    QCOMPARE(listener.takeNext(&peer), qintptr(-1));
}

// A request that has sent something is served before older ones that have sent nothing;
// those follow in the order they came, and one that stays silent past the deadline is
// closed. Of those that have sent something, one whose whole message is there goes first.
// One address has only so many requests waiting; further ones are closed at once.
void TestTcpLink::listenerServesReadyFirst()
{
    LoginListener listener;
    listener.setSilentDeadline(std::chrono::milliseconds(600));
    listener.setWholeJudge([](QByteArrayView bytes) { return bytes.count('+') >= 2; });
    listener.listen(0);
    QList<std::pair<QHostAddress, LoginListener::DropReason>> dropped;
    connect(&listener, &LoginListener::requestDropped, &listener,
            [&](const QHostAddress &peer, LoginListener::DropReason reason) {
                dropped.append({peer, reason});
            });
    const auto open = [&](const QString &from) {
        auto client = std::make_unique<QTcpSocket>();
        if (!client->bind(QHostAddress(from), 0))
            return std::unique_ptr<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, listener.port());
        if (!client->waitForConnected(2000))
            return std::unique_ptr<QTcpSocket>();
        return client;
    };
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < WaitingPerAddressLimit + 3; ++i) {
        silent.push_back(open(u"127.0.0.2"_s));
        QVERIFY(silent.back());
    }
    auto talker = open(u"127.0.0.3"_s);
    QVERIFY(talker);
    QTRY_COMPARE(listener.waitingCount(), WaitingPerAddressLimit + 1);
    QTRY_COMPARE(dropped.size(), 3);
    for (const auto &[peer, reason] : std::as_const(dropped)) {
        QCOMPARE(peer, QHostAddress(u"127.0.0.2"_s));
        QCOMPARE(reason, LoginListener::DropReason::BusyAddress);
    }
    QVERIFY(!listener.hasReady());
    talker->write("010001");
    QTRY_VERIFY(listener.hasReady());
    QVERIFY(!listener.hasWhole());
    // Only the silent ones pass the filter: nothing ready for it.
    QVERIFY(!listener.hasReady(
        [](const QHostAddress &peer) { return peer == QHostAddress(u"127.0.0.2"_s); }));
    QHostAddress peer;
    QCOMPARE(listener.takeNext(&peer, {}, LoginListener::Take::Whole), qintptr(-1));
    auto whole = open(u"127.0.0.4"_s);
    QVERIFY(whole);
    whole->write("010002 x+127.0.0.4+");
    QTRY_VERIFY(listener.hasWhole());
    qintptr descriptor = listener.takeNext(&peer);
    QVERIFY(descriptor >= 0);
    QCOMPARE(peer, QHostAddress(u"127.0.0.4"_s));
    // Looked at, not taken: the message is still all there for whoever reads it.
    char bytes[64];
    QCOMPARE(::recv(int(descriptor), bytes, sizeof bytes, 0), ssize_t(19));
    ::close(int(descriptor));
    descriptor = listener.takeNext(&peer);
    QVERIFY(descriptor >= 0);
    QCOMPARE(peer, QHostAddress(u"127.0.0.3"_s));
    ::close(int(descriptor));
    descriptor = listener.takeNext(&peer, {}, LoginListener::Take::Ready);
    QCOMPARE(descriptor, qintptr(-1));
    descriptor = listener.takeNext(&peer);
    QVERIFY(descriptor >= 0);
    QCOMPARE(peer, QHostAddress(u"127.0.0.2"_s));
    ::close(int(descriptor));
    dropped.clear();
    QTRY_COMPARE(listener.waitingCount(), 0);
    QCOMPARE(dropped.size(), WaitingPerAddressLimit - 1);
    for (const auto &[from, reason] : std::as_const(dropped))
        QCOMPARE(reason, LoginListener::DropReason::Silent);
}

// A socket operation that cannot be done throws the tools' one failure type, naming what was
// tried, with the system's reason where there is one.
void TestTcpLink::failuresNameTheOperation()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    LoginListener listener;
    try {
        listener.listen(holder.serverPort());
        QFAIL("listening on a port another socket holds succeeded");
    } catch (const lab::LabError &error) {
        QCOMPARE(error.kind(), lab::ErrorKind::SocketFailed);
        QCOMPARE(error.item(), QStringLiteral("listen on port %1").arg(holder.serverPort()));
        QVERIFY(!error.detail().isEmpty());
        QVERIFY(error.message().startsWith(u"Socket operation failed: listen on port "_s));
    }
    QVERIFY(!listener.isListening());

    TcpLink link;
    try {
        link.send("x");
        QFAIL("sending on a link without a connection succeeded");
    } catch (const lab::LabError &error) {
        QCOMPARE(error.message(), u"Socket operation failed: send on a closed socket"_s);
    }
}

QTEST_GUILESS_MAIN(TestTcpLink)
#include "tst_tcplink.moc"
