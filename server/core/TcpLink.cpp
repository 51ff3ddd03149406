#include "TcpLink.h"

#include "LabError.h"
#include "ServerConstants.h"
#include "SystemError.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lab::server {

namespace {

// Ends a connection that was never handed to a link, with a reset: nothing of it lingers
// in the system, however many a peer opens.
void dropDescriptor(qintptr descriptor)
{
    const linger abortive{1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(int(descriptor));
}

// Whether the peer has sent something on a connection, or ended it: either is served at once.
bool readableNow(qintptr descriptor)
{
    pollfd ready{int(descriptor), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QHostAddress plainAddress(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 plain = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(plain) : address;
}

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
            if (use != m_use || isClosed())
                return;
            // The socket may tell of one failure by its error signal and again by a send
            // that finds it unconnected, in either order.
            if (event == &TcpLink::failed && std::exchange(m_failureReported, true))
                return;
            (this->*event)(); // emits the signal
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
            systemErrorText(errno));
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

bool TcpLink::hasUnread() const
{
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() > 0)
        return true;
    int waiting = 0;
    return ::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0;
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
    m_failureReported = false;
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
            // A full queue makes room by its oldest request that has sent nothing: otherwise a
            // peer's silent connections would keep every workstation out.
            if (!all && m_owner->full() && !m_owner->makeRoom()) {
                stopAccepting();
                m_owner->scheduleSilentCheck();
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

LoginListener::LoginListener(QObject *parent)
    : QObject(parent), m_silentCheck(new QTimer(this)), m_silentDeadline(LoginDeadline)
{
    m_silentCheck->setSingleShot(true);
    m_silentCheck->setTimerType(Qt::PreciseTimer);
    connect(m_silentCheck, &QTimer::timeout, this, &LoginListener::dropSilent);
}

LoginListener::~LoginListener()
{
    close();
    dropWaiting();
}

void LoginListener::setSilentDeadline(std::chrono::milliseconds deadline)
{
    m_silentDeadline = deadline;
    scheduleSilentCheck();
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

bool LoginListener::makeRoom()
{
    const qint64 now = monotonicMs();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // A request that came a moment ago may be a workstation whose message is on its way.
        if (it->ready || now - it->arrivedMs < SilentGivesWayAfter.count())
            continue;
        // Its data may have come since; its notifier has not run yet.
        if (readableNow(it->descriptor)) {
            becameReady(it.key());
            continue;
        }
        const QHostAddress peer = it->peer;
        dropDescriptor(release(it));
        emit requestDropped(peer, DropReason::Silent);
        return true;
    }
    return false;
}

void LoginListener::incoming(qintptr descriptor, const QHostAddress &from)
{
    const QHostAddress peer = plainAddress(from);
    const QString source = peer.toString();
    int &waiting = m_waitingFrom[source];
    if (waiting >= WaitingPerAddressLimit) {
        dropDescriptor(descriptor);
        emit requestDropped(peer, DropReason::BusyAddress);
        return;
    }
    ++waiting;
    const quint32 id = ++m_nextRequest;
    Pending pending;
    pending.descriptor = descriptor;
    pending.peer = peer;
    pending.source = source;
    pending.arrivedMs = monotonicMs();
    // Ready once the peer has sent something, or ended or reset the connection: any of
    // those is served at once. A workstation's message is usually there already.
    pending.ready = readableNow(descriptor);
    if (!pending.ready) {
        pending.readable = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(pending.readable, &QSocketNotifier::activated, this,
                [this, id] { becameReady(id); });
    }
    m_pending.insert(id, pending);
    if (!m_silentCheck->isActive())
        scheduleSilentCheck();
    announce(id);
}

void LoginListener::announce(quint32 id)
{
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_pending.contains(id))
                emit connectionRequest(id);
        },
        Qt::QueuedConnection);
}

void LoginListener::becameReady(quint32 id)
{
    const auto entry = m_pending.find(id);
    if (entry == m_pending.end() || entry->ready)
        return;
    entry->ready = true;
    entry->readable->setEnabled(false);
    scheduleSilentCheck();
    announce(id);
}

void LoginListener::scheduleSilentCheck()
{
    for (const Pending &pending : std::as_const(m_pending)) {
        if (pending.ready)
            continue;
        // A full queue waits only until its oldest silent request may give way.
        const qint64 after = full()
                                 ? std::min(m_silentDeadline.count(), SilentGivesWayAfter.count())
                                 : m_silentDeadline.count();
        const qint64 due = pending.arrivedMs + after - monotonicMs();
        m_silentCheck->start(int(std::max<qint64>(due, 0)));
        return;
    }
    m_silentCheck->stop();
}

void LoginListener::dropSilent()
{
    const qint64 now = monotonicMs();
    QList<QHostAddress> dropped;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->ready) {
            ++it;
            continue;
        }
        // In the order they came: the first one not yet due ends the walk.
        if (now - it->arrivedMs < m_silentDeadline.count())
            break;
        if (readableNow(it->descriptor)) {
            it->ready = true;
            it->readable->setEnabled(false);
            announce(it.key());
            ++it;
            continue;
        }
        dropped.append(it->peer);
        const auto next = std::next(it);
        dropDescriptor(release(it));
        it = next;
    }
    scheduleSilentCheck();
    // With the queue full, what the system holds is looked at again: a silent request may
    // give way to it now.
    if (m_server && m_server->isListening())
        m_server->resumeAccepting();
    for (const QHostAddress &peer : std::as_const(dropped))
        emit requestDropped(peer, DropReason::Silent);
}

qintptr LoginListener::release(QMap<quint32, Pending>::iterator entry)
{
    const qintptr descriptor = entry->descriptor;
    // The link that takes the descriptor watches it with notifiers of its own.
    if (entry->readable) {
        entry->readable->setEnabled(false);
        entry->readable->deleteLater();
    }
    const auto count = m_waitingFrom.find(entry->source);
    if (count != m_waitingFrom.end() && --*count <= 0)
        m_waitingFrom.erase(count);
    m_pending.erase(entry);
    return descriptor;
}

bool LoginListener::looksWhole(Pending &pending)
{
    if (pending.whole || !pending.ready)
        return pending.whole;
    // Looked at, not taken: the link that takes the connection reads it all.
    char bytes[MaxLoginMessageBytes + 1];
    const ssize_t n = ::recv(int(pending.descriptor), bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    // Ended, broken, past any message's size, or whole: nothing more to wait for.
    pending.whole = n <= 0 || n > MaxLoginMessageBytes || !m_judge ||
                    m_judge(QByteArrayView(bytes, qsizetype(n)));
    return pending.whole;
}

qintptr LoginListener::takeNext(QHostAddress *peer, const AddressFilter &allowed, Take take)
{
    auto whole = m_pending.end();
    auto ready = m_pending.end();
    auto silent = m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (allowed && !allowed(it->peer))
            continue;
        if (looksWhole(*it)) {
            whole = it;
            break;
        }
        if (it->ready && ready == m_pending.end())
            ready = it;
        else if (!it->ready && silent == m_pending.end())
            silent = it;
    }
    auto chosen = whole;
    if (chosen == m_pending.end() && take != Take::Whole)
        chosen = ready;
    if (chosen == m_pending.end() && take == Take::Any)
        chosen = silent;
    if (chosen == m_pending.end())
        return -1;
    *peer = chosen->peer;
    const qintptr descriptor = release(chosen);
    if (m_server && m_server->isListening() && !full())
        m_server->resumeAccepting();
    return descriptor;
}

bool LoginListener::hasReady(const AddressFilter &allowed) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending &pending) {
        return pending.ready && (!allowed || allowed(pending.peer));
    });
}

bool LoginListener::hasWhole(const AddressFilter &allowed)
{
    for (Pending &pending : m_pending) {
        if ((!allowed || allowed(pending.peer)) && looksWhole(pending))
            return true;
    }
    return false;
}

void LoginListener::dropWaiting()
{
    while (!m_pending.isEmpty())
        dropDescriptor(release(m_pending.begin()));
    m_silentCheck->stop();
}

} // namespace lab::server
