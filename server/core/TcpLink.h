#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>

class QSocketNotifier;
class QTcpSocket;

namespace lab::server {

class ListeningServer;

// One socket control: holds at most one TCP connection at a time, accepted or made.
// Its events are delivered through the event loop, never from inside the call that caused
// them, and only while the connection they belong to is still held: once the link is closed
// (and perhaps reused), nothing of the old connection reaches a handler any more.
class TcpLink : public QObject
{
    Q_OBJECT
public:
    explicit TcpLink(QObject *parent = nullptr);
    ~TcpLink() override;

    // Takes over a pending connection from `peer`; throws LabError (SocketFailed) when the
    // descriptor is unusable.
    void accept(qintptr descriptor, const QHostAddress &peer);
    // Starts a connection and returns at once; `connected` or `failed` follows. Throws
    // LabError (SocketFailed) when the system gives no socket for it.
    void connectTo(const QHostAddress &host, quint16 port);
    // All data that has arrived and not been taken yet.
    QByteArray takeArrived();
    // Sends the bytes as they are; `sendComplete` follows once all of them have gone out.
    // Throws LabError (SocketFailed) when the link holds no connection.
    void send(const QByteArray &bytes);
    // Ends the connection (if any) at once; the link may be used again right away.
    void close();
    // True once the link holds no connection: never used or closed by us. A connection that
    // the peer has ended stays held until the link is closed.
    bool isClosed() const;
    // Where the connection held comes from or goes to, as it was when it was made; it stays
    // known after the peer has ended or reset the connection.
    QHostAddress peerAddress() const;

signals:
    void dataArrived();
    void closedByPeer();
    void connected();
    void sendComplete();
    void failed();

private:
    void attach();
    void post(void (TcpLink::*event)());
    void connectionAttemptEnded();

    QTcpSocket *m_socket = nullptr;
    QHostAddress m_peer;
    // A connection being made: its descriptor, and the notifier that tells when the attempt
    // has ended.
    int m_connecting = -1;
    QSocketNotifier *m_attempt = nullptr;
    quint64 m_use = 0;
    qint64 m_unsent = 0;
};

// The listening socket. Connection requests are taken off it as they come and wait as
// pending, oldest first, until they are accepted by a TcpLink; closing the listener refuses
// new requests but keeps those already waiting, and only dropWaiting ends them.
class LoginListener : public QObject
{
    Q_OBJECT
public:
    explicit LoginListener(QObject *parent = nullptr);
    ~LoginListener() override;

    // Listens on every address at `port` (0: a free port, kept for later listens).
    // Throws LabError (SocketFailed) naming the port when it cannot.
    void listen(quint16 port);
    // Stops listening. Requests the system had already completed are taken in first, so
    // that closing never drops a connection a workstation has already made.
    void close();
    bool isListening() const;
    quint16 port() const { return m_port; }

    // The descriptor of the oldest waiting request, handed over to the caller with the
    // address it came from; -1 when none waits.
    qintptr takeOldest(QHostAddress *peer);
    bool hasWaiting() const { return !m_pending.isEmpty(); }
    qsizetype waitingCount() const { return m_pending.size(); }
    // Ends every waiting request.
    void dropWaiting();

signals:
    // A new request is waiting; requestId numbers the requests in the order they came.
    void connectionRequest(quint32 requestId);

private:
    friend class ListeningServer;
    bool full() const;
    void incoming(qintptr descriptor, const QHostAddress &peer);

    struct Pending
    {
        qintptr descriptor;
        QHostAddress peer;
    };
    ListeningServer *m_server = nullptr;
    // Keyed by request number, so in the order the requests came.
    QMap<quint32, Pending> m_pending;
    quint32 m_nextRequest = 0;
    quint16 m_port = 0;
};

} // namespace lab::server
