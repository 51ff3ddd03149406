/*
 * Plays exam workstations over real loopback sockets: logins go out from the station's own
 * address, and incoming notices are gathered as the event loop runs. Each accepted notice
 * connection is stored with its station and also entered in a list shared by all stations, from
 * which the peak of simultaneously open ones is taken. That list and peak outlive a station, so
 * resetNoticeCount must come before a new measurement.
 */
#include "Workstation.h"

#include "AnsiText.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <poll.h>

namespace {

struct OpenNotice
{
    // Becomes null when the socket is destroyed, which closedByPeer takes as closed.
    QPointer<QTcpSocket> socket;
    std::shared_ptr<Workstation::Notice> notice;
};

QList<OpenNotice> &openNotices()
{
    static QList<OpenNotice> list;
    return list;
}

int &maxOpen()
{
    static int value = 0;
    return value;
}

// The kernel knows of the console's close before this process has read it.
bool closedByPeer(const OpenNotice &open)
{
    if (!open.socket || open.notice->closedByConsole)
        return true;
    const qintptr fd = open.socket->socketDescriptor();
    if (fd < 0)
        return true;
    // Zero timeout, so this only looks. POLLRDHUP has to be requested, while POLLHUP is reported
    // anyway.
    pollfd probe{int(fd), POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP)) != 0;
}

} // namespace

Workstation::Workstation(int hostNumber, QObject *parent)
    : QObject(parent), m_address(QStringLiteral("127.0.0.%1").arg(hostNumber))
{
}

Workstation::~Workstation() = default;

bool Workstation::listenForNotice(quint16 port)
{
    // The old server goes first, freeing its port, so the same number can be listened on again.
    delete m_noticeServer;
    m_noticeServer = new QTcpServer(this);
    connect(m_noticeServer, &QTcpServer::newConnection, this, &Workstation::acceptNotices);
    return m_noticeServer->listen(m_address, port);
}

quint16 Workstation::listenOnOnePort(const QList<Workstation *> &stations)
{
    if (stations.isEmpty())
        return 0;
    // A free port of the first address is almost always free at the others too; when it is
    // not, another is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Port 0 lets the system choose; the other stations must then get that same number, and
        // one refusal starts a new attempt.
        if (!stations.first()->listenForNotice(0))
            continue;
        const quint16 port = stations.first()->noticePort();
        bool all = true;
        for (qsizetype i = 1; all && i < stations.size(); ++i)
            all = stations[i]->listenForNotice(port);
        if (all)
            return port;
    }
    return 0;
}

quint16 Workstation::noticePort() const
{
    return m_noticeServer ? m_noticeServer->serverPort() : 0;
}

QByteArray Workstation::loginMessage(const QString &examNumber, const QString &name,
                                     const QString &address)
{
    return lab::toAnsi(QString(examNumber + QLatin1Char(' ') + name + QLatin1Char('+') + address +
                               QLatin1Char('+')));
}

QTcpSocket *Workstation::openLogin(quint16 consolePort)
{
    auto *socket = new QTcpSocket(this);
    // Binding before connecting makes the console see this station's address as the source.
    if (!socket->bind(m_address, 0)) {
        delete socket;
        return nullptr;
    }
    socket->connectToHost(QHostAddress::LocalHost, consolePort);
    // Waiting also ends on UnconnectedState, so a refused connection does not use up the five
    // seconds; the second check tells the two outcomes apart.
    if (!QTest::qWaitFor(
            [&] {
                return socket->state() == QAbstractSocket::ConnectedState ||
                       socket->state() == QAbstractSocket::UnconnectedState;
            },
            5000) ||
        socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        return nullptr;
    }
    return socket;
}

void Workstation::acceptNotices()
{
    while (QTcpSocket *socket = m_noticeServer->nextPendingConnection()) {
        auto notice = std::make_shared<Notice>();
        m_notices.append(notice);
        connect(socket, &QTcpSocket::readyRead, this,
                [socket, notice] { notice->received += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [socket, notice] {
            // The remaining bytes are taken before the flag is set, so a notice marked closed is
            // complete.
            notice->received += socket->readAll();
            notice->closedByConsole = true;
            socket->deleteLater();
        });
        QList<OpenNotice> &open = openNotices();
        // Closed connections leave before the new one is counted: with two open and one of them
        // closed, a third makes two, not three.
        open.removeIf(closedByPeer);
        open.append({socket, notice});
        maxOpen() = std::max(maxOpen(), int(open.size()));
        if (onNoticeConnection)
            onNoticeConnection();
    }
}

int Workstation::maxOpenNotices()
{
    return maxOpen();
}

void Workstation::resetNoticeCount()
{
    // Connections still open are forgotten too and do not count towards the next peak.
    openNotices().clear();
    maxOpen() = 0;
}
