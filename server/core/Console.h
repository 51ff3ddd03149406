#pragma once

#include "AuditLog.h"
#include "LoginAssembly.h"
#include "LoginMessage.h"
#include "LoginRegistry.h"
#include "RepeatGate.h"
#include "ServerConstants.h"
#include "TcpLink.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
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
    // How repeated anomaly lines from one address are counted (RepeatGate).
    std::chrono::milliseconds repeatQuiet = RepeatQuietPeriod;
    std::chrono::milliseconds repeatFlush = RepeatFlushPeriod;
};

// The monitoring console: the login registry, the login listener and its ten login sockets,
// the start dispatch over ten notice sockets, the reset and the exit.
//
// A failure never ends it. A handler that fails leaves the console as it was before the
// failing step (a reset that cannot read server.ini keeps the list, the registry and the
// listener), the window's log and server.log say what failed, failureReported tells the
// window, and the console goes on. A notice that cannot even be started is a failed notice
// of its slot; the dispatch goes on with the next.
class Console : public QObject
{
    Q_OBJECT
public:
    // Runs one event handler's body and shows a failure it throws (a LabError, or the
    // library's own, such as std::bad_alloc), which the console has already logged. The
    // program sets it; without one, a failure leaves handle() to its caller.
    using Guard = std::function<void(const std::function<void()> &)>;

    Console(ConsoleView *view, ConsoleSettings settings, QObject *parent = nullptr);
    ~Console() override;

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Runs an event handler's body through the guard; nothing runs once the console has ended.
    void handle(const std::function<void()> &body);
    // Runs StartConsole as the program's start: a failure is logged and thrown on to the
    // caller, not to the guard, so that the program can end by returning from its start.
    void start();
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The time of day by the console's clock, as its log writes it (HH:mm:ss).
    QString now() const;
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

    // The reset question: the design's question and how many logins the reset clears.
    QString prepareQuestion() const;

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
    // Login connections ended so far, whichever way: closed by the workstation, at their
    // deadline, to make room, or refused while waiting.
    quint64 loginConnectionsEnded() const { return m_loginEnded; }

    bool hasEnded() const { return m_ended; }

signals:
    // A whole login that is not registered (another site's exam number, an address not its
    // own, control characters, a full registry), each time its anomaly line is written: once
    // per exam number until the next reset for another site's, once per run of repeats from
    // one address for the others. `reason` is the log's Chinese text for it; the other texts
    // are as they came from the network, control characters included, for the receiver to
    // show safely.
    void loginRefused(const QString &examNumber, const QString &name, const QString &address,
                      const QString &reason);
    // A failure the console goes on after, with the text the window's log shows for it.
    void failureReported(const QString &text);
    // What the console has done, for observers such as the web view. Each comes after the
    // console's own work for the event; an observer only reads and never calls back into it.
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

private:
    // An anomaly line for the window's log, and the same event in server.log.
    void appendLog(const QString &subject, const QString &suffix);
    // One line of server.log; a log that cannot be written says so once in the window's log.
    void audit(const QString &text);
    // A failure the console goes on after: the window's log, server.log, failureReported.
    void noteFailure(const QString &text);
    // The same, for a failure about to be thrown on to the guard: handle() logs it no more.
    void failBefore(const QString &text);
    void startWith(const QString &prefix);
    // An anomaly from `peer`: written unless it repeats the run of its kind from there.
    // `kind` defaults to the suffix; without `toWindow`, server.log only. True when written.
    bool logFrom(const QHostAddress &peer, const QString &subject, const QString &suffix,
                 const QString &kind = {}, bool toWindow = true);
    void writeRepeats(const RepeatGate::Summary &summary);
    void flushRepeats(bool all);
    qint64 uptimeMs() const { return m_uptime.elapsed(); }
    void refuse(const LoginParse &login, const QHostAddress &peer, const QString &suffix);
    void refuseOtherSite(const LoginParse &login, const QHostAddress &peer);
    int loginSocketsHeldBy(const QHostAddress &peer) const;
    void acceptWaitingLogin();
    void takeLoginSocket(int index, qintptr descriptor, const QHostAddress &peer);
    // Gives ready requests the sockets of connections that are doing nothing for a login.
    void yieldSocketsToReady();
    void yieldLoginSocket(int index);
    void freeLoginSocket(int index);
    void noticeNotStarted(int index, const std::exception &error);
    void dispatchEndedIfDone();
    void takeListBusy();
    void releaseListBusy() { ListBusy = false; }
    void registerLogin(const LoginParse &login, const QHostAddress &peer);
    void reportIncomplete(const QString &message, const QHostAddress &peer);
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
    // Set by failBefore: the failure on its way to handle() has been logged already.
    bool m_failureLogged = false;
    RepeatGate m_repeats;
    QTimer *m_repeatTimer = nullptr;
    QElapsedTimer m_uptime;
    // Exam numbers of another site refused since the last reset.
    QSet<QString> m_refusedNumbers;
    // Since when each login socket holds its connection.
    std::array<QElapsedTimer, SocketCount> m_loginSince{};
    // Wakes when a socket may be given to a ready request that waits.
    QTimer *m_yieldTimer = nullptr;
    bool m_yielding = false;
    quint64 m_loginEnded = 0;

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
