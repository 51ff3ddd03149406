#pragma once

#include "WebState.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

class QTcpSocket;
class QTimer;

namespace lab::server::web {

// What the web side allows, so that no viewer, well-meaning or not, can take the console's
// machine: connections, viewers, requests and the bytes a connection may hold.
struct WebLimits
{
    int maxConnections = 128;
    int maxConnectionsPerAddress = 8;
    // Addresses that have shown the key and asked within ViewerMemory; a further one is
    // refused until one of them has gone quiet.
    int maxViewers = 60;
    std::chrono::milliseconds viewerMemory{120000};
    // A token bucket per address: this many requests a second, up to `burst` at once.
    double requestsPerSecond = 10;
    double burst = 20;
    // A request (its line, headers and any body) larger than this closes its connection.
    qsizetype maxRequestBytes = 16 * 1024;
    // Answers a peer has not read beyond this close its connection.
    qsizetype maxPendingOutput = 512 * 1024;
    // A request still incomplete, answers unread, or a connection unused this long: closed.
    std::chrono::milliseconds requestTimeout{10000};
    std::chrono::milliseconds writeTimeout{10000};
    std::chrono::milliseconds idleTimeout{60000};
};

// A request as the web side judges it, taken from the HTTP library's parse.
struct WebRequest
{
    QByteArray method; // as sent, upper case for the known ones
    QString path;
    QString queryKey;  // the value of ?key=, null when there is none
    QString since;     // the value of ?since=
    QByteArray cookie; // the Cookie header
    QHostAddress peer;
};

struct WebReply
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool head = false; // the body is left out of the answer (HEAD)
};

// The page's name of the key in a cookie and in the address.
inline constexpr char KeyCookie[] = "labkey";

// Accepts connections within the limits and watches each one: a request that grows past its
// limit or stalls, a peer that does not read its answers, a connection left unused, is
// closed. The HTTP library parses what passes.
class GuardedListener : public QTcpServer
{
    Q_OBJECT
public:
    GuardedListener(const WebLimits &limits, QObject *parent);

    int connectionCount() const { return int(m_connections.size()); }

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Watch
    {
        QHostAddress peer;
        qsizetype unanswered = 0; // bytes received since the last answer went out
        qint64 requestSince = -1; // when those bytes began to come
        qint64 lastActivity = 0;
        qint64 lastWrite = 0; // when answers last went out, or nothing was waiting to
        bool closing = false;
    };
    void check(QTcpSocket *socket, Watch &watch);
    void closeFor(QTcpSocket *socket);
    void sweep();

    WebLimits m_limits;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, Watch> m_connections;
    QHash<QHostAddress, int> m_perAddress;
    QTimer *m_sweep;
};

// The HTTP side, on a thread of its own: it answers from the latest snapshot the console's
// thread has handed over and never reaches into the console.
class WebServer : public QObject
{
    Q_OBJECT
public:
    WebServer(QByteArray key, const WebLimits &limits, QObject *parent = nullptr);
    ~WebServer() override;

    // Listens on every IPv4 address at `port` (0: any free port); the port, 0 on failure with
    // the reason in `error`.
    quint16 listen(quint16 port, QString *error);
    void publish(std::shared_ptr<const WebSnapshot> snapshot);

    // The answer to one request.
    WebReply handle(const WebRequest &request);

    GuardedListener *listener() const { return m_listener; }
    // Answers given with the key to GET /state, for the timing driver and the tests (read
    // from any thread).
    int stateAnswers() const { return m_stateAnswers.load(); }

signals:
    // An address showed the key for the first time.
    void newViewer(const QString &address);
    // An address asked without the key, for the first time (a bounded number are told).
    void refusedAddress(const QString &address);

private:
    bool hasKey(const WebRequest &request) const;
    bool takeToken(const QHostAddress &peer);
    bool admitViewer(const QHostAddress &peer);
    const QByteArray &json();

    QByteArray m_key;
    WebLimits m_limits;
    QElapsedTimer m_clock;
    QObject *m_http = nullptr;
    GuardedListener *m_listener = nullptr;
    std::shared_ptr<const WebSnapshot> m_snapshot;
    QByteArray m_json;
    quint64 m_jsonVersion = ~quint64(0);
    struct Bucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    QHash<QHostAddress, Bucket> m_buckets;
    QHash<QHostAddress, qint64> m_viewers; // address, when it last asked with the key
    QSet<QHostAddress> m_logged;
    QSet<QHostAddress> m_refusedLogged;
    std::atomic<int> m_stateAnswers{0};
};

// The lab address the page is reached at: the first IPv4 address of an interface that is up
// and not the loopback; 127.0.0.1 when there is none.
QHostAddress labAddress();

// A fresh key: 16 bytes (128 bits) from the system's random source, as 32 hex digits.
QByteArray makeKey();

// Whether `given` is `key`, in a time that does not depend on where they differ.
bool sameKey(QByteArrayView given, QByteArrayView key);

} // namespace lab::server::web
