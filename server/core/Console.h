#pragma once

#include "AuditLog.h"
#include "LoginAssembly.h"
#include "LoginMessage.h"
#include "LoginRegistry.h"
#include "ServerConstants.h"
#include "TcpLink.h"

#include <QDate>
#include <QObject>
#include <QTime>

#include <array>
#include <chrono>
#include <functional>

class QTimer;

namespace lab::server {

// What the console needs of its window. The list keeps its lines in ascending text order;
// the log's lines end in CR LF.
class ConsoleView
{
public:
    virtual ~ConsoleView() = default;
    virtual void placeWindow() = 0;
    virtual void addListLine(const QString &line) = 0;
    virtual int listCount() const = 0;
    virtual QString listLine(int index) const = 0;
    virtual void removeListLine(int index) = 0;
    virtual void clearList() = 0;
    virtual void setCountText(const QString &text) = 0;
    virtual QString logText() const = 0;
    virtual void setLogText(const QString &text) = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    virtual void focusStart() = 0;
    // The "系统警示" OK/Cancel question; true only for OK.
    virtual bool confirm(const QString &question) = 0;
    // Ends the program at once.
    virtual void endProgram() = 0;
};

// Where a line goes in a list kept in ascending text order: after its equals.
int sortedInsertIndex(const ConsoleView &view, const QString &line);

struct ConsoleSettings
{
    QString folder;                // the AppFolder, which holds server.ini
    quint16 loginPort = LoginPort; // 0: any free port, then kept
    quint16 noticePort = NoticePort;
    // How long a login connection may go without delivering a whole message.
    std::chrono::milliseconds loginDeadline = LoginDeadline;
};

// The monitoring console: the login registry, the login listener and its ten login sockets,
// the start dispatch over ten notice sockets, the reset and the exit.
class Console : public QObject
{
    Q_OBJECT
public:
    // Runs one event handler's body and deals with a failure it throws (a LabError, or the
    // library's own, such as std::bad_alloc). The program sets it; without one, a failure
    // leaves handle() to its caller.
    using Guard = std::function<void(const std::function<void()> &)>;

    Console(ConsoleView *view, ConsoleSettings settings, QObject *parent = nullptr);
    ~Console() override;

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Runs an event handler's body through the guard; nothing runs once the console has ended.
    void handle(const std::function<void()> &body);
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The date of the lines of server.log; their time of day comes from the clock above.
    void setDate(std::function<QDate()> date) { m_date = std::move(date); }

    void StartConsole();
    void AcceptLogin(quint32 requestId);
    void ReceiveLogin(int index);
    void ReleaseLoginSocket(int index);
    // The login connection on Winsock(index) has gone the deadline without a whole message.
    void LoginDeadlinePassed(int index);
    void DispatchStart();
    void SendStartNotice(int index);
    void NoticeSent(int index);
    void NoticeFailed(int index);
    void PrepareExam();
    void ExitConsole();

    const LoginRegistry &registry() const { return m_registry; }
    const QString &sitePrefix() const { return SitePrefix; }
    bool acceptFree(int index) const { return AcceptFree.at(size_t(index)); }
    bool noticeFree(int index) const { return NoticeFree.at(size_t(index)); }
    int noticeSlot(int index) const { return NoticeSlot.at(size_t(index)); }
    bool isListening() const { return TcpServer.isListening(); }
    quint16 loginPort() const { return TcpServer.port(); }
    // Connection requests waiting for a free login socket.
    qsizetype waitingLogins() const { return TcpServer.waitingCount(); }
    const AuditLog &auditLog() const { return m_audit; }
    bool isDispatching() const { return m_dispatching; }

    bool hasEnded() const { return m_ended; }

    // What the console has done, for observers such as the web view. Each comes after the
    // console's own work for the event; an observer only reads and never calls back into it.
signals:
    // StartConsole is done: the registry is empty and the site prefix read (at the start and
    // at every reset).
    void started();
    // A new or repeated login is in `slot`, at `time` (HH:mm:ss).
    void loginRecorded(int slot, const QString &time);
    // The start notice to `slot` was delivered or failed.
    void noticeFinished(int slot, bool delivered, const QString &time);
    // A line of the window's anomaly log, without its line end.
    void anomalyLogged(const QString &line);
    // A dispatch has begun walking the registry; it ends once every notice is done.
    void dispatchBegun();
    void dispatchEnded(int sent, int failed);
    // A login the console did not register; `reason` says why.
    void loginRefused(const QString &examNumber, const QString &name, const QString &address,
                      const QString &reason);

private:
    QString now() const;
    // An anomaly line for the window's log, and the same event in server.log.
    void appendLog(const QString &subject, const QString &suffix);
    // One line of server.log; a log that cannot be written says so once in the window's log.
    void audit(const QString &text);
    void acceptWaitingLogin();
    void freeLoginSocket(int index);
    void dispatchEndedIfDone();
    void takeListBusy();
    void releaseListBusy() { ListBusy = false; }
    void registerLogin(const LoginParse &login, const QHostAddress &peer);
    void reportIncomplete(const QString &message);
    void removeListLineOf(const QString &examNumber);
    bool anyNoticeBusy() const;
    int lowestFreeNotice() const;
    void finishNotice(int index, quint64 epoch);

    ConsoleView *m_view;
    ConsoleSettings m_settings;
    Guard m_guard;
    std::function<QTime()> m_clock;
    std::function<QDate()> m_date;
    AuditLog m_audit;
    // Set while server.log fails, so that the window's log shows the failure once.
    bool m_auditFailing = false;

    LoginListener TcpServer;
    std::array<TcpLink *, SocketCount> Winsock{};
    std::array<TcpLink *, SocketCount> Winsock1{};
    std::array<bool, SocketCount> AcceptFree{};
    // The message under way on each login connection.
    std::array<LoginAssembly, SocketCount> m_loginAssembly;
    // Runs from the accept until a whole message has arrived, then again for the next one.
    std::array<QTimer *, SocketCount> m_loginDeadline{};
    std::array<bool, SocketCount> NoticeFree{};
    std::array<int, SocketCount> NoticeSlot{};

    LoginRegistry m_registry;
    QString SitePrefix;
    bool ListBusy = false;
    bool m_dispatching = false;
    // Set while a dispatch walks the registry; m_dispatching also covers its wait for the
    // notices of an earlier one.
    bool m_walking = false;
    // A dispatch whose end server.log has not got yet, with its notices sent and failed.
    bool m_dispatchOpen = false;
    int m_noticesSent = 0;
    int m_noticesFailed = 0;
    // Set by a confirmed exit: events still queued, or a dispatch woken in a yield, do nothing.
    bool m_ended = false;
    // Counts resets, so that a dispatch or notice that a reset overtook leaves the new state
    // alone.
    quint64 m_resetEpoch = 0;
};

} // namespace lab::server
