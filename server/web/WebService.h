#pragma once

#include "WebServer.h"
#include "WebState.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

namespace lab::server {
class Console;
}

namespace lab::server::web {

// The setting file of the console's folder that turns the web page on: a line "WebPort=8080".
inline constexpr char WebIniFile[] = "web.ini";
inline const QString WebPortKey = QStringLiteral("WebPort");

// Where the page is to be served: off, or on a port, with the reason when the setting could
// not be used.
struct WebConfig
{
    bool enabled = false;
    quint16 port = 0;
    QString problem; // the setting file and what is wrong with it; the page is then off
};

// The port from --web-port when it was given, otherwise from web.ini in `folder`.
WebConfig readWebConfig(const QString &folder, std::optional<quint16> portOption);

// Follows the console on its own thread: every event the console reports updates a copy of
// its state, handed to the web server a moment later (events close together go as one).
class WebFeed : public QObject
{
    Q_OBJECT
public:
    WebFeed(Console *console, QString folder, QObject *parent = nullptr);

    // Gets every published snapshot, on the console's thread.
    void setSink(std::function<void(std::shared_ptr<const WebSnapshot>)> sink)
    {
        m_sink = std::move(sink);
    }
    std::shared_ptr<const WebSnapshot> latest() const { return m_latest; }

private:
    void restart();
    void changed();
    void publish();

    Console *m_console;
    QString m_folder;
    WebModel m_model;
    QTimer m_timer;
    quint64 m_version = 0;
    std::shared_ptr<const WebSnapshot> m_latest;
    std::function<void(std::shared_ptr<const WebSnapshot>)> m_sink;
};

// The console's web page: the feed on the console's thread, the server on a thread of its
// own, and the lines of server.log they make.
class WebService : public QObject
{
    Q_OBJECT
public:
    WebService(Console *console, QString folder, const WebLimits &limits = {},
               QObject *parent = nullptr);
    ~WebService() override;

    // Starts serving on `port` (0: any free port); false with the reason in error().
    // server.log gets the address, or why the page could not be served.
    bool start(quint16 port);
    bool isRunning() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QByteArray key() const { return m_key; }
    // http://<lab address>:<port>/, and the same with ?key=<key>.
    QString address() const;
    QString addressWithKey() const;

    WebFeed &feed() { return m_feed; }
    // For tests and the timing driver: the server on its thread.
    WebServer *server() const { return m_server; }

private:
    void audit(const QString &text);

    Console *m_console;
    WebFeed m_feed;
    WebLimits m_limits;
    QByteArray m_key;
    QThread m_thread;
    WebServer *m_server = nullptr;
    quint16 m_port = 0;
    QString m_host;
    QString m_error;
};

} // namespace lab::server::web
