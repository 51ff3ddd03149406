/*
 * Feeds the console's events to the web page and runs the web server on a thread of its own.
 * Console signals update the feed's model on the console's thread; a short timer then copies the
 * model into a numbered snapshot, which a queued call hands to the server. The two threads thus
 * share finished snapshots and not the model. readWebConfig decides beforehand whether and on
 * which port to serve. Starting goes in a fixed order: thread, server object, listening, then the
 * sink and a first snapshot. The destructor deletes the server before it stops the thread.
 */
#include "WebService.h"

#include "Console.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Settings.h"
#include "ToolRunner.h"

#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace lab::server::web {

namespace {

// How long the feed gathers events before it hands a snapshot over: the page asks every
// 0.7 s, so a change still reaches it within a second.
constexpr int PublishDelayMs = 50;

} // namespace

// The option wins outright: web.ini is then not read, and port 0, which the file may not name,
// passes through as any free port. With neither an option nor a setting the page stays off and
// `problem` stays empty, so a non-empty `problem` means the setting was there to be read but could
// not be used.
WebConfig readWebConfig(const QString &folder, std::optional<quint16> portOption)
{
    WebConfig config;
    if (portOption) {
        config.enabled = true;
        config.port = *portOption;
        return config;
    }
    const QString path = findSettingFile(joinPath(folder, QLatin1String(WebIniFile)));
    std::optional<QString> value;
    try {
        value = readSetting(path, WebPortKey);
    } catch (const std::exception &error) {
        config.problem = failureText(error);
        return config;
    }
    if (!value)
        return config;
    bool ok = false;
    // Parsed as a full uint and range-checked before the cast to quint16. Cast first, 70000 would
    // wrap to 4464 and pass; here it is refused, as are "80a" and "-1", which fail to parse.
    const uint port = value->toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        config.problem = u"%1: %2=%3 不是 1 到 65535 的端口号"_s.arg(path, WebPortKey, *value);
        return config;
    }
    config.enabled = true;
    config.port = quint16(port);
    return config;
}

// m_latest starts as an empty snapshot and not as null, so latest() can be handed to the server
// before any event has come.
WebFeed::WebFeed(Console *console, QString folder, QObject *parent)
    : QObject(parent), m_console(console), m_folder(std::move(folder)),
      m_latest(std::make_shared<const WebSnapshot>())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(PublishDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &WebFeed::publish);
    connect(console, &Console::started, this, &WebFeed::restart);
    // The signal carries just the slot number and the time; the rest is read from the registry
    // here, at once, as the model keeps its seats by exam number and not by slot.
    connect(console, &Console::loginRecorded, this, [this](int number, const QString &time) {
        const LoginSlot &slot = m_console->registry().slot(number);
        m_model.recordLogin(slot.examNumber, slot.name, slot.address, time,
                            m_console->registry().loginCount());
        changed();
    });
    connect(console, &Console::noticeFinished, this,
            [this](int number, bool delivered, const QString &time) {
                m_model.finishNotice(m_console->registry().slot(number).examNumber, delivered,
                                     time);
                changed();
            });
    connect(console, &Console::anomalyLogged, this, [this](const QString &line) {
        m_model.addAnomaly(line);
        // Messages the console could not take apart come only as anomaly lines; every whole
        // login it turns away comes as loginRefused.
        for (const QString &suffix : {IncompleteSuffix}) {
            if (!line.endsWith(suffix))
                continue;
            // The line is cut as time, two spaces, subject, suffix. The subject's first
            // ExamNumberLength characters are taken as the exam number and what follows as the
            // name; with a length of 4, "1234AB" would give "1234" and "AB". The address stays
            // empty, since the line is not searched for one.
            const qsizetype gap = line.indexOf(u"  "_s);
            const QString subject = line.mid(gap + 2).chopped(suffix.size());
            m_model.addRefused({line.left(gap),
                                subject.left(ExamNumberLength),
                                subject.mid(ExamNumberLength),
                                {},
                                suffix.trimmed()});
            break;
        }
        changed();
    });
    connect(console, &Console::dispatchBegun, this, [this] {
        // Slots are numbered from 1. Those whose state is a login, first or repeated, make up the
        // total that the progress of the dispatch is measured against.
        int total = 0;
        for (int k = 1; k <= SlotCount; ++k) {
            const SlotState state = m_console->registry().slot(k).state;
            if (state == SlotState::LoggedIn || state == SlotState::LoggedInAgain)
                ++total;
        }
        m_model.beginDispatch(total);
        changed();
    });
    connect(console, &Console::dispatchEnded, this, [this](int sent, int failed) {
        m_model.endDispatch(sent, failed);
        changed();
    });
    connect(console, &Console::loginRefused, this,
            [this](const QString &examNumber, const QString &name, const QString &address,
                   const QString &reason) {
                m_model.addRefused({m_console->now(), examNumber, name, address, reason});
                changed();
            });
}

// Without a roster file the note stays empty; with an unreadable one it tells the page why. Either
// way the model starts with no seats and gains them as logins come.
void WebFeed::restart()
{
    // ks.txt is read again at every start and reset, so that a corrected roster counts.
    std::optional<Roster> roster;
    QString note;
    const QString path = findEntry(m_folder, QLatin1String(RosterFile));
    if (fileExists(path)) {
        try {
            roster = readRoster(path);
        } catch (const std::exception &error) {
            note = u"名单无法读取，只列出已登录的考生：%1"_s.arg(failureText(error));
        }
    }
    m_model.start(m_console->sitePrefix(), roster, note);
    changed();
}

// A running timer is left alone and not started afresh, so a steady stream of events cannot put
// the snapshot off. Events at 0, 20 and 45 ms all go out in the one at 50 ms.
void WebFeed::changed()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void WebFeed::publish()
{
    // A copy of the model, so later events cannot alter what the server's thread is reading. The
    // number is raised at each publication, the first being 1, and the snapshot is not changed
    // once it is in m_latest.
    auto snapshot = std::make_shared<WebSnapshot>(m_model.snapshot());
    snapshot->version = ++m_version;
    m_latest = snapshot;
    if (m_sink)
        m_sink(m_latest);
}

WebService::WebService(Console *console, QString folder, const WebLimits &limits, QObject *parent)
    : QObject(parent), m_console(console), m_feed(console, std::move(folder)), m_limits(limits),
      m_key(makeKey())
{
    m_thread.setObjectName(u"web"_s);
}

WebService::~WebService()
{
    if (m_server) {
        WebServer *server = m_server;
        // The server must be destroyed on the thread it lives on, along with its children. The
        // call waits for that, and needs the thread's event loop still running, hence before
        // quit().
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    m_thread.wait();
}

bool WebService::start(quint16 port)
{
    m_thread.start();
    m_server = new WebServer(m_key, m_limits);
    // An object with a parent cannot be moved to another thread, so the server is made without one
    // and the destructor deletes it.
    m_server->moveToThread(&m_thread);
    QString error;
    quint16 bound = 0;
    // Listening happens on the server's thread. The call blocks until it is done, which is what
    // lets the lambda write to the local `bound` and `error` by reference; start() must therefore
    // not be called from the web thread itself.
    QMetaObject::invokeMethod(
        m_server, [&] { bound = m_server->listen(port, &error); }, Qt::BlockingQueuedConnection);
    if (bound == 0) {
        m_error = u"网页查看未开启：端口 %1 无法监听：%2"_s.arg(port).arg(error);
        audit(m_error);
        return false;
    }
    m_port = bound;
    m_host = labAddress().toString();
    // Viewers and refusals are told to server.log from the console's thread.
    connect(m_server, &WebServer::newViewer, this,
            [this](const QString &peer) { audit(u"网页查看：新的查看地址 %1"_s.arg(peer)); });
    connect(m_server, &WebServer::refusedAddress, this, [this](const QString &peer) {
        audit(u"网页查看：拒绝无密钥的请求，来自 %1"_s.arg(peer));
    });
    WebServer *server = m_server;
    // The sink runs on the console's thread and only queues the call, so the console does not wait
    // for the server. The captured shared pointer keeps the snapshot alive until the call has run.
    m_feed.setSink([server](std::shared_ptr<const WebSnapshot> snapshot) {
        QMetaObject::invokeMethod(
            server, [server, snapshot] { server->publish(snapshot); }, Qt::QueuedConnection);
    });
    // Events from before the sink was set reached nobody; without this the server would have no
    // snapshot until the next event.
    QMetaObject::invokeMethod(
        server, [server, snapshot = m_feed.latest()] { server->publish(snapshot); },
        Qt::QueuedConnection);
    // The address with its key, as the window shows it: the exam-day window and scripts on
    // this machine find the page here. The key is new at every start.
    audit(u"网页查看已开启：%1"_s.arg(addressWithKey()));
    return true;
}

QString WebService::address() const
{
    return u"http://%1:%2/"_s.arg(m_host).arg(m_port);
}

QString WebService::addressWithKey() const
{
    return address() + u"?key="_s + QString::fromLatin1(m_key);
}

void WebService::audit(const QString &text)
{
    QString failure;
    m_console->auditLog().append(QDateTime::currentDateTime(), text, &failure);
}

} // namespace lab::server::web
