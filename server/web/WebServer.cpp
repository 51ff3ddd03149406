#include "WebServer.h"

#include "WebPage.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpHeaders>
#elif QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#error "QtHttpServer 6.5 to 6.7 is not served: build with 6.4 (Debian 12) or 6.8 and later"
#endif

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab::server::web {

namespace {

// The peer as one address, an IPv4 peer mapped into IPv6 being the IPv4 address.
QHostAddress plainPeer(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : address;
}

// The QtHttpServer side: every request goes to WebServer::handle. The library changed how a
// request reaches a server between Qt 6.4 and 6.8; both are served here.
class WebHttp : public QAbstractHttpServer
{
public:
    WebHttp(WebServer *server) : QAbstractHttpServer(server), m_server(server) {}

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    bool handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder) override
    {
        send(responder, m_server->handle(toWebRequest(request)));
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QHttpServerResponder &) override {}
#else
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        send(responder, m_server->handle(toWebRequest(request)));
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
#endif

private:
    static QByteArray methodName(QHttpServerRequest::Method method)
    {
        switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Connect:
            return "CONNECT";
        case QHttpServerRequest::Method::Trace:
            return "TRACE";
        default:
            return "OTHER";
        }
    }

    static WebRequest toWebRequest(const QHttpServerRequest &request)
    {
        WebRequest web;
        web.method = methodName(request.method());
        web.path = request.url().path();
        const QUrlQuery query = request.query();
        if (query.hasQueryItem(u"key"_s))
            web.queryKey = query.queryItemValue(u"key"_s, QUrl::FullyDecoded);
        web.since = query.queryItemValue(u"since"_s);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        web.cookie = request.headers().combinedValue(QHttpHeaders::WellKnownHeader::Cookie);
#else
        web.cookie = request.value("cookie");
#endif
        web.peer = plainPeer(request.remoteAddress());
        return web;
    }

    static void send(QHttpServerResponder &responder, const WebReply &reply)
    {
        const auto status = QHttpServerResponder::StatusCode(reply.status);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QHttpHeaders headers;
        for (const auto &[name, value] : reply.headers)
            headers.append(name, value);
        responder.write(reply.head ? QByteArray() : reply.body, headers, status);
#else
        responder.writeStatusLine(status);
        for (const auto &[name, value] : reply.headers)
            responder.writeHeader(name, value);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeBody(reply.head ? QByteArray() : reply.body);
        // Out now, rather than on the event loop's next turn: one wake-up less per answer.
        responder.socket()->flush();
#endif
    }

    WebServer *m_server;
};

void addHeader(WebReply &reply, const QByteArray &name, const QByteArray &value)
{
    reply.headers.emplaceBack(name, value);
}

WebReply textReply(int status, const QString &text)
{
    WebReply reply;
    reply.status = status;
    addHeader(reply, "Content-Type", "text/plain; charset=utf-8");
    reply.body = text.toUtf8() + '\n';
    return reply;
}

void addCommonHeaders(WebReply &reply)
{
    // Nothing of the page is kept by the browser or a proxy, framed, sniffed or referred on.
    addHeader(reply, "Cache-Control", "no-store");
    addHeader(reply, "X-Content-Type-Options", "nosniff");
    addHeader(reply, "X-Frame-Options", "DENY");
    addHeader(reply, "Referrer-Policy", "no-referrer");
}

// The value of the cookie `name` in a Cookie header, null when there is none.
QByteArray cookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(name + '='))
            return item.mid(name.size() + 1);
    }
    return {};
}

} // namespace

GuardedListener::GuardedListener(const WebLimits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits), m_sweep(new QTimer(this))
{
    m_clock.start();
    m_sweep->setInterval(250);
    connect(m_sweep, &QTimer::timeout, this, &GuardedListener::sweep);
    m_sweep->start();
}

void GuardedListener::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QHostAddress peer = plainPeer(socket->peerAddress());
    const int fromPeer = m_perAddress.value(peer);
    if (m_connections.size() >= m_limits.maxConnections ||
        fromPeer >= m_limits.maxConnectionsPerAddress) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Qt reads no more than this ahead of the HTTP library, however fast the peer sends.
    socket->setReadBufferSize(m_limits.maxRequestBytes + 4096);
    m_perAddress[peer] = fromPeer + 1;
    const qint64 now = m_clock.elapsed();
    m_connections.insert(socket, Watch{peer, 0, -1, now, now, false});
    // These run before the HTTP library's own handlers, which it connects once it takes the
    // connection from the queue.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        Watch &watch = *found;
        watch.lastActivity = m_clock.elapsed();
        if (watch.unanswered == 0)
            watch.requestSince = watch.lastActivity;
        // The time for reading answers runs from the request they answer at the earliest.
        if (socket->bytesToWrite() == 0)
            watch.lastWrite = watch.lastActivity;
        watch.unanswered += socket->bytesAvailable();
        check(socket, watch);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        found->unanswered = 0;
        found->requestSince = -1;
        found->lastWrite = found->lastActivity = m_clock.elapsed();
    });
    const auto forget = [this, socket] {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        const QHostAddress address = found->peer;
        m_connections.erase(found);
        if (--m_perAddress[address] <= 0)
            m_perAddress.remove(address);
    };
    connect(socket, &QTcpSocket::disconnected, this, forget);
    connect(socket, &QObject::destroyed, this, forget);
    // The library deletes the connection once it has ended.
    addPendingConnection(socket);
}

void GuardedListener::check(QTcpSocket *socket, Watch &watch)
{
    // A request too large, or answers the peer does not read.
    if (watch.unanswered > m_limits.maxRequestBytes ||
        socket->bytesToWrite() > m_limits.maxPendingOutput)
        closeFor(socket);
}

void GuardedListener::closeFor(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->closing)
        return;
    found->closing = true;
    // Closed once the handlers of this arrival have run, the HTTP library's among them, so
    // that none of them reads from a closed connection. What it reads meanwhile is bounded
    // by the read buffer.
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
}

void GuardedListener::sweep()
{
    const qint64 now = m_clock.elapsed();
    QList<QTcpSocket *> late;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const Watch &watch = *it;
        QTcpSocket *socket = it.key();
        if (watch.closing)
            continue;
        // A request not completed in time, answers not read in time or beyond the limit, a
        // connection left unused.
        if ((watch.requestSince >= 0 &&
             now - watch.requestSince > m_limits.requestTimeout.count()) ||
            (socket->bytesToWrite() > 0 && now - watch.lastWrite > m_limits.writeTimeout.count()) ||
            socket->bytesToWrite() > m_limits.maxPendingOutput ||
            now - watch.lastActivity > m_limits.idleTimeout.count())
            late.append(socket);
    }
    for (QTcpSocket *socket : late)
        closeFor(socket);
}

WebServer::WebServer(QByteArray key, const WebLimits &limits, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_limits(limits),
      m_snapshot(std::make_shared<const WebSnapshot>())
{
    m_clock.start();
}

WebServer::~WebServer() = default;

quint16 WebServer::listen(quint16 port, QString *error)
{
    auto *http = new WebHttp(this);
    m_http = http;
    m_listener = new GuardedListener(m_limits, http);
    if (!m_listener->listen(QHostAddress::AnyIPv4, port)) {
        if (error)
            *error = m_listener->errorString();
        delete http;
        m_http = nullptr;
        m_listener = nullptr;
        return 0;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!http->bind(m_listener)) {
        if (error)
            *error = u"the HTTP server did not take the listener"_s;
        delete http;
        m_http = nullptr;
        m_listener = nullptr;
        return 0;
    }
#else
    http->bind(m_listener);
#endif
    return m_listener->serverPort();
}

void WebServer::publish(std::shared_ptr<const WebSnapshot> snapshot)
{
    m_snapshot = std::move(snapshot);
}

const QByteArray &WebServer::json()
{
    // Rendered once for each version, however many viewers ask for it.
    if (m_jsonVersion != m_snapshot->version) {
        m_json = stateJson(*m_snapshot);
        m_jsonVersion = m_snapshot->version;
    }
    return m_json;
}

bool WebServer::hasKey(const WebRequest &request) const
{
    if (!request.queryKey.isNull())
        return sameKey(request.queryKey.toLatin1(), m_key);
    const QByteArray cookie = cookieValue(request.cookie, KeyCookie);
    return !cookie.isNull() && sameKey(cookie, m_key);
}

bool WebServer::takeToken(const QHostAddress &peer)
{
    const qint64 now = m_clock.elapsed();
    if (!m_buckets.contains(peer)) {
        // Addresses that have gone quiet are forgotten, so that the table stays small.
        if (m_buckets.size() >= 4096) {
            for (auto it = m_buckets.begin(); it != m_buckets.end();) {
                if (now - it->at > 60000)
                    it = m_buckets.erase(it);
                else
                    ++it;
            }
            if (m_buckets.size() >= 4096)
                return false;
        }
        m_buckets.insert(peer, Bucket{m_limits.burst, now});
    }
    Bucket &bucket = m_buckets[peer];
    bucket.tokens = std::min(m_limits.burst, bucket.tokens + double(now - bucket.at) / 1000.0 *
                                                                 m_limits.requestsPerSecond);
    bucket.at = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

bool WebServer::admitViewer(const QHostAddress &peer)
{
    const qint64 now = m_clock.elapsed();
    if (!m_viewers.contains(peer)) {
        for (auto it = m_viewers.begin(); it != m_viewers.end();) {
            if (now - *it > m_limits.viewerMemory.count())
                it = m_viewers.erase(it);
            else
                ++it;
        }
        if (m_viewers.size() >= m_limits.maxViewers)
            return false;
    }
    m_viewers.insert(peer, now);
    if (!m_logged.contains(peer) && m_logged.size() < 4096) {
        m_logged.insert(peer);
        emit newViewer(peer.toString());
    }
    return true;
}

WebReply WebServer::handle(const WebRequest &request)
{
    WebReply reply;
    if (!takeToken(request.peer)) {
        reply = textReply(429, u"请求过于频繁，请稍后再试。"_s);
        addHeader(reply, "Retry-After", "1");
    } else if (!hasKey(request)) {
        // Whatever was asked, and however: without the key nothing but this.
        reply = textReply(403, u"需要监控端窗口中显示的网址（含密钥）。"_s);
        if (!m_refusedLogged.contains(request.peer) && m_refusedLogged.size() < 64) {
            m_refusedLogged.insert(request.peer);
            emit refusedAddress(request.peer.toString());
        }
    } else if (request.method != "GET" && request.method != "HEAD") {
        reply = textReply(405, u"只能查看，不能更改。"_s);
        addHeader(reply, "Allow", "GET, HEAD");
    } else if (!admitViewer(request.peer)) {
        reply = textReply(503, u"查看的人数已满，请稍后再试。"_s);
        addHeader(reply, "Retry-After", "30");
    } else if (request.path == u"/"_s) {
        // The key of the address goes into a cookie, which the page's own requests carry; the
        // page then takes it out of the address bar. (A redirect would lose the cookie where
        // the address was opened from another site: a strict cookie is not sent then.)
        if (!request.queryKey.isNull())
            addHeader(reply, "Set-Cookie",
                      QByteArray(KeyCookie) + '=' + m_key + "; Path=/; HttpOnly; SameSite=Strict");
        addHeader(reply, "Content-Type", "text/html; charset=utf-8");
        addHeader(reply, "Content-Security-Policy", pagePolicy());
        reply.body = pageHtml();
    } else if (request.path == u"/state"_s) {
        ++m_stateAnswers;
        bool given = false;
        const quint64 since = request.since.toULongLong(&given);
        if (given && since == m_snapshot->version) {
            reply.status = 204;
        } else {
            addHeader(reply, "Content-Type", "application/json; charset=utf-8");
            reply.body = json();
        }
    } else {
        reply = textReply(404, u"没有这个网页。"_s);
    }
    addCommonHeaders(reply);
    reply.head = request.method == "HEAD";
    return reply;
}

QHostAddress labAddress()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip;
        }
    }
    return QHostAddress(QHostAddress::LocalHost);
}

QByteArray makeKey()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
}

bool sameKey(QByteArrayView given, QByteArrayView key)
{
    // Only the length may end the comparison early; it is no secret (always 32).
    if (given.size() != key.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}

} // namespace lab::server::web
