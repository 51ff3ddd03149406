#include "TcpLink.h"

#include "LabError.h"
#include "ServerConstants.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lab::server {

namespace {

// Ends a connection that was never handed to a link.
void dropDescriptor(qintptr descriptor)
{
    QTcpSocket socket;
    if (socket.setSocketDescriptor(descriptor))
        socket.abort();
}

} // namespace

TcpLink::TcpLink(QObject *parent) : QObject(parent) {}

TcpLink::~TcpLink()
{
    close();
}

void TcpLink::post(void (TcpLink::*event)())
{
    const quint64 use = m_use;
    QMetaObject::invokeMethod(
        this,
        [this, use, event] {
            if (use == m_use && !isClosed())
                emit(this->*event)();
        },
        Qt::QueuedConnection);
}

void TcpLink::attach()
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { post(&TcpLink::dataArrived); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { post(&TcpLink::closedByPeer); });
    connect(m_socket, &QTcpSocket::connected, this, [this] { post(&TcpLink::connected); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { post(&TcpLink::failed); });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        m_unsent -= written;
        if (m_unsent <= 0) {
            m_unsent = 0;
            post(&TcpLink::sendComplete);
        }
    });
}

void TcpLink::accept(qintptr descriptor, const QHostAddress &peer)
{
    close();
    m_peer = peer;
    m_socket = new QTcpSocket(this);
    attach();
    if (!m_socket->setSocketDescriptor(descriptor)) {
        const QString why = m_socket->errorString();
        close();
        dropDescriptor(descriptor);
        throw LabError(ErrorKind::SocketFailed,
                       QStringLiteral("accept a login connection from %1").arg(peer.toString()),
                       why);
    }
}

void TcpLink::connectTo(const QHostAddress &host, quint16 port)
{
    close();
    m_peer = host;
    // The connection is made here and handed to a socket once it is established. The
    // socket's own connect would start over on the same descriptor when the peer resets the
    // connection before it is seen established, again and again until its own timer ends the
    // attempt; here one attempt is made, and its end is the connection or the error event.
    sockaddr_storage address{};
    socklen_t length = 0;
    bool ok = true;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    } else {
        ok = false;
    }
    const int family = ok ? address.ss_family : AF_INET;
    m_connecting = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_connecting < 0)
        throw LabError(
            ErrorKind::SocketFailed,
            QStringLiteral("make a socket for %1 port %2").arg(host.toString()).arg(port),
            QString::fromLocal8Bit(std::strerror(errno)));
    if (!ok || (::connect(m_connecting, reinterpret_cast<sockaddr *>(&address), length) != 0 &&
                errno != EINPROGRESS)) {
        post(&TcpLink::failed);
        return;
    }
    // The descriptor becomes writable when the attempt has ended, either way.
    m_attempt = new QSocketNotifier(qintptr(m_connecting), QSocketNotifier::Write, this);
    connect(m_attempt, &QSocketNotifier::activated, this, &TcpLink::connectionAttemptEnded);
}

void TcpLink::connectionAttemptEnded()
{
    m_attempt->setEnabled(false);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_connecting, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        post(&TcpLink::failed);
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(m_connecting)) {
        delete socket;
        post(&TcpLink::failed);
        return;
    }
    m_connecting = -1;
    m_socket = socket;
    attach();
    post(&TcpLink::connected);
}

QByteArray TcpLink::takeArrived()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

void TcpLink::send(const QByteArray &bytes)
{
    if (!m_socket)
        throw LabError(ErrorKind::SocketFailed, QStringLiteral("send on a closed socket"));
    // A connection that the peer broke between its connected event and this send fails as a
    // broken connection does at any other moment: with the error event, not by ending the
    // console and every login it holds.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        post(&TcpLink::failed);
        return;
    }
    m_unsent += bytes.size();
    if (m_socket->write(bytes) != bytes.size()) {
        m_unsent = 0;
        post(&TcpLink::failed);
    }
}

void TcpLink::close()
{
    ++m_use;
    m_unsent = 0;
    if (m_attempt) {
        m_attempt->setEnabled(false);
        delete m_attempt;
        m_attempt = nullptr;
    }
    if (m_connecting >= 0) {
        ::close(m_connecting);
        m_connecting = -1;
    }
    if (!m_socket)
        return;
    // Every event of this link is posted, never delivered from inside the socket's own
    // signals, so the socket is not in use here and can go at once.
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    delete socket;
}

bool TcpLink::isClosed() const
{
    return !m_socket && m_connecting < 0;
}

QHostAddress TcpLink::peerAddress() const
{
    return isClosed() ? QHostAddress() : m_peer;
}

// Takes the waiting connections off the listening socket itself, with the address each came
// from: asked after the accept, a connection that its peer has already reset no longer tells
// where it came from. Once the owner holds WaitingLoginLimit of them, further ones are left
// in the system's queue of the listener until the owner has room again.
class ListeningServer : public QTcpServer
{
public:
    ListeningServer(LoginListener *owner) : QTcpServer(owner), m_owner(owner) {}

    void startAccepting()
    {
        pauseAccepting();
        m_waiting = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(m_waiting, &QSocketNotifier::activated, this, [this] { acceptWaiting(false); });
    }
    void stopAccepting()
    {
        if (m_waiting)
            m_waiting->setEnabled(false);
    }
    // Room again below the limit: the notifier wakes again for what the system holds.
    void resumeAccepting()
    {
        if (m_waiting && !m_waiting->isEnabled())
            m_waiting->setEnabled(true);
    }

    // Takes what the system holds; with `all`, regardless of the limit (before a close,
    // which would reset those connections).
    void acceptWaiting(bool all)
    {
        for (;;) {
            if (!all && m_owner->full()) {
                stopAccepting();
                return;
            }
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const int descriptor =
                ::accept4(int(socketDescriptor()), reinterpret_cast<sockaddr *>(&from), &length,
                          SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor < 0) {
                if (errno == ECONNABORTED || errno == EINTR)
                    continue;
                return;
            }
            m_owner->incoming(descriptor, QHostAddress(reinterpret_cast<sockaddr *>(&from)));
        }
    }

private:
    LoginListener *m_owner;
    QSocketNotifier *m_waiting = nullptr;
};

LoginListener::LoginListener(QObject *parent) : QObject(parent) {}

LoginListener::~LoginListener()
{
    close();
    dropWaiting();
}

void LoginListener::listen(quint16 port)
{
    close();
    if (port == 0)
        port = m_port;
    m_server = new ListeningServer(this);
    m_server->setListenBacklogSize(ListenBacklog);
    if (!m_server->listen(QHostAddress::Any, port)) {
        const QString why = m_server->errorString();
        close();
        throw LabError(ErrorKind::SocketFailed, QStringLiteral("listen on port %1").arg(port), why);
    }
    m_port = m_server->serverPort();
    m_server->startAccepting();
}

void LoginListener::close()
{
    if (!m_server)
        return;
    if (m_server->isListening())
        m_server->acceptWaiting(true);
    m_server->stopAccepting();
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

bool LoginListener::isListening() const
{
    return m_server && m_server->isListening();
}

bool LoginListener::full() const
{
    return m_pending.size() >= WaitingLoginLimit;
}

void LoginListener::incoming(qintptr descriptor, const QHostAddress &peer)
{
    const quint32 id = ++m_nextRequest;
    m_pending.insert(id, Pending{descriptor, peer});
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_pending.contains(id))
                emit connectionRequest(id);
        },
        Qt::QueuedConnection);
}

qintptr LoginListener::takeOldest(QHostAddress *peer)
{
    if (m_pending.isEmpty())
        return -1;
    const auto oldest = m_pending.begin();
    const qintptr descriptor = oldest->descriptor;
    *peer = oldest->peer;
    m_pending.erase(oldest);
    if (m_server && m_server->isListening() && !full())
        m_server->resumeAccepting();
    return descriptor;
}

void LoginListener::dropWaiting()
{
    for (const Pending &pending : std::as_const(m_pending))
        dropDescriptor(pending.descriptor);
    m_pending.clear();
}

} // namespace lab::server
