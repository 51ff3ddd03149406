#include "TcpLink.h"

#include <QTcpServer>
#include <QTcpSocket>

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
            if (use == m_use && m_socket)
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

void TcpLink::accept(qintptr descriptor)
{
    close();
    m_socket = new QTcpSocket(this);
    attach();
    if (!m_socket->setSocketDescriptor(descriptor)) {
        const QString why = m_socket->errorString();
        close();
        dropDescriptor(descriptor);
        throw SocketFailure(QStringLiteral("Cannot accept a login connection (%1)").arg(why));
    }
}

void TcpLink::connectTo(const QHostAddress &host, quint16 port)
{
    close();
    m_socket = new QTcpSocket(this);
    attach();
    m_socket->connectToHost(host, port);
}

QByteArray TcpLink::takeArrived()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

void TcpLink::send(const QByteArray &bytes)
{
    if (!m_socket)
        throw SocketFailure(QStringLiteral("Cannot send on a closed socket"));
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
    return !m_socket;
}

QHostAddress TcpLink::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

class ListeningServer : public QTcpServer
{
public:
    ListeningServer(LoginListener *owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->incoming(descriptor); }

private:
    LoginListener *m_owner;
};

LoginListener::LoginListener(QObject *parent) : QObject(parent) {}

LoginListener::~LoginListener()
{
    close();
}

void LoginListener::listen(quint16 port)
{
    close();
    if (port == 0)
        port = m_port;
    m_server = new ListeningServer(this);
    if (!m_server->listen(QHostAddress::Any, port)) {
        const QString why = m_server->errorString();
        close();
        throw SocketFailure(QStringLiteral("Cannot listen on port %1 (%2)").arg(port).arg(why));
    }
    m_port = m_server->serverPort();
}

void LoginListener::close()
{
    dropPending();
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

bool LoginListener::isListening() const
{
    return m_server && m_server->isListening();
}

void LoginListener::incoming(qintptr descriptor)
{
    const quint32 id = ++m_nextRequest;
    m_pending.insert(id, descriptor);
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_pending.contains(id))
                emit connectionRequest(id);
        },
        Qt::QueuedConnection);
}

qintptr LoginListener::takePending(quint32 requestId)
{
    const auto found = m_pending.constFind(requestId);
    if (found == m_pending.cend())
        return -1;
    const qintptr descriptor = *found;
    m_pending.erase(found);
    return descriptor;
}

void LoginListener::dropPending()
{
    for (const qintptr descriptor : std::as_const(m_pending))
        dropDescriptor(descriptor);
    m_pending.clear();
}

} // namespace lab::server
