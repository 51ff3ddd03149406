#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

namespace lab::server {

class ListeningServer;

// One socket control: holds at most one TCP connection at a time, accepted or made.
// Its events are delivered through the event loop, never from inside the call that caused
// them, and only while the connection they belong to is still held: once the link is closed
// (and perhaps reused), nothing of the old connection reaches a handler any more. A
// connection fails at most once: `failed` comes once, whichever of the socket's signals tell
// of the failure and in whatever order.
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
    // Whether data has arrived that takeArrived would not give yet (still with the system).
    bool hasUnread() const;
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
    // `failed` has been emitted for the connection held.
    bool m_failureReported = false;
};

// The address a connection came from as the console names it: an IPv4-mapped address as the
// IPv4 address it is.
QHostAddress plainAddress(const QHostAddress &address);

// The listening socket. Connection requests are taken off it as they come and wait as
// pending until they are accepted by a TcpLink; closing the listener refuses new requests but
// keeps those already waiting, and only dropWaiting ends them. A waiting request that has
// sent something (or ended) is ready and is served before those that have sent nothing, so
// that silent connections cannot keep a workstation's login waiting. One address has at most
// WaitingPerAddressLimit requests waiting: further ones are closed as they come. A request
// that has sent nothing for the silent deadline is closed too.
class LoginListener : public QObject
{
    Q_OBJECT
public:
    enum class DropReason {
        BusyAddress, // its address had WaitingPerAddressLimit requests waiting already
        Silent,      // it sent nothing within the silent deadline, or made room for a newer one
    };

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
    void setSilentDeadline(std::chrono::milliseconds deadline);

    using AddressFilter = std::function<bool(const QHostAddress &)>;
    // Whether what a ready request has sent so far (looked at, not taken) is a whole message;
    // without a judge every ready request counts as whole.
    using WholeJudge = std::function<bool(QByteArrayView)>;
    void setWholeJudge(WholeJudge judge) { m_judge = std::move(judge); }

    // Which requests takeNext may hand over: any, only those that have sent something, or
    // only those whose whole message is there (or that have ended).
    enum class Take { Any, Ready, Whole };
    // The descriptor of the next request to serve, handed over to the caller with the address
    // it came from; of those whose address `allowed` accepts: the oldest whole one, else the
    // oldest ready one, else the oldest that has sent nothing yet, as far as `take` allows;
    // -1 when none waits.
    qintptr takeNext(QHostAddress *peer, const AddressFilter &allowed = {}, Take take = Take::Any);
    // Whether a ready request of an address that `allowed` accepts waits.
    bool hasReady(const AddressFilter &allowed = {}) const;
    // Whether such a request waits with its whole message (or ended): one that a socket held
    // by a connection doing nothing for a login is given to.
    bool hasWhole(const AddressFilter &allowed = {});
    bool hasWaiting() const { return !m_pending.isEmpty(); }
    qsizetype waitingCount() const { return m_pending.size(); }
    // Ends every waiting request.
    void dropWaiting();

signals:
    // A request waits that may be served now: a new one, or one that has become ready.
    void connectionRequest(quint32 requestId);
    // A request was closed without being served.
    void requestDropped(const QHostAddress &peer, lab::server::LoginListener::DropReason reason);

private:
    friend class ListeningServer;
    struct Pending
    {
        qintptr descriptor = -1;
        QHostAddress peer;
        QString source;
        QSocketNotifier *readable = nullptr; // until it is ready
        qint64 arrivedMs = 0;
        bool ready = false;
        bool whole = false; // once seen whole, it stays so
    };

    bool full() const;
    // Closes the oldest request that has sent nothing, to let a new one in; false when every
    // waiting request has sent something.
    bool makeRoom();
    void incoming(qintptr descriptor, const QHostAddress &peer);
    void becameReady(quint32 id);
    void dropSilent();
    void scheduleSilentCheck();
    // Removes a request from the queue, its descriptor left to the caller.
    qintptr release(QMap<quint32, Pending>::iterator entry);
    void announce(quint32 id);
    bool looksWhole(Pending &pending);

    ListeningServer *m_server = nullptr;
    // Keyed by request number, so in the order the requests came.
    QMap<quint32, Pending> m_pending;
    QHash<QString, int> m_waitingFrom;
    QTimer *m_silentCheck = nullptr;
    WholeJudge m_judge;
    std::chrono::milliseconds m_silentDeadline;
    quint32 m_nextRequest = 0;
    quint16 m_port = 0;
};

} // namespace lab::server
