#include "Console.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LoginMessage.h"
#include "ToolRunner.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace lab::server {

int sortedInsertIndex(const ConsoleView &view, const QString &line)
{
    int low = 0;
    int high = view.listCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (QString::compare(view.listLine(mid), line) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

Console::Console(ConsoleView *view, ConsoleSettings settings, QObject *parent)
    : QObject(parent), m_view(view), m_settings(std::move(settings)), m_clock(&QTime::currentTime),
      m_date(&QDate::currentDate),
      m_audit(joinPath(m_settings.folder, QLatin1String(ServerLogFile))), TcpServer(this)
{
    connect(&TcpServer, &LoginListener::connectionRequest, this,
            [this](quint32 id) { handle([=, this] { AcceptLogin(id); }); });
    for (int i = 0; i < SocketCount; ++i) {
        TcpLink *login = Winsock[size_t(i)] = new TcpLink(this);
        connect(login, &TcpLink::dataArrived, this,
                [=, this] { handle([=, this] { ReceiveLogin(i); }); });
        // A login connection that breaks ends like one the workstation closed; otherwise its
        // socket would stay taken for good.
        connect(login, &TcpLink::closedByPeer, this,
                [=, this] { handle([=, this] { ReleaseLoginSocket(i); }); });
        connect(login, &TcpLink::failed, this,
                [=, this] { handle([=, this] { ReleaseLoginSocket(i); }); });
        QTimer *deadline = m_loginDeadline[size_t(i)] = new QTimer(this);
        deadline->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the deadline is a promise to the workstation.
        deadline->setTimerType(Qt::PreciseTimer);
        deadline->setInterval(m_settings.loginDeadline);
        connect(deadline, &QTimer::timeout, this,
                [=, this] { handle([=, this] { LoginDeadlinePassed(i); }); });

        TcpLink *notice = Winsock1[size_t(i)] = new TcpLink(this);
        connect(notice, &TcpLink::connected, this,
                [=, this] { handle([=, this] { SendStartNotice(i); }); });
        connect(notice, &TcpLink::sendComplete, this,
                [=, this] { handle([=, this] { NoticeSent(i); }); });
        connect(notice, &TcpLink::failed, this,
                [=, this] { handle([=, this] { NoticeFailed(i); }); });
    }
    AcceptFree.fill(true);
    NoticeFree.fill(true);
}

Console::~Console() = default;

void Console::handle(const std::function<void()> &body)
{
    if (m_ended)
        return;
    // A failure ends the console; server.log keeps why, beside what came before it.
    const auto logged = [&] {
        try {
            body();
        } catch (const std::exception &error) {
            audit(AuditFailure.arg(failureText(error)));
            throw;
        }
    };
    if (m_guard)
        m_guard(logged);
    else
        logged();
}

QString Console::now() const
{
    return timeOfDayText(m_clock());
}

void Console::appendLog(const QString &subject, const QString &suffix)
{
    // Whatever came from the network is shown with its control characters marked: a line
    // end in a name would otherwise start a line of its own.
    const QString marked = markControlCharacters(subject);
    const QString line = logLine(now(), marked, {}, suffix);
    m_view->setLogText(m_view->logText() + line);
    audit(marked + suffix);
    emit anomalyLogged(line.chopped(LineEnd.size()));
}

void Console::audit(const QString &text)
{
    QString failure;
    if (m_audit.append(QDateTime(m_date(), m_clock()), text, &failure)) {
        m_auditFailing = false;
        return;
    }
    if (std::exchange(m_auditFailing, true))
        return;
    m_view->setLogText(m_view->logText() + logLine(now(), AuditFailurePrefix + failure, {}, {}));
}

void Console::StartConsole()
{
    m_view->placeWindow();
    SitePrefix = readSitePrefix(joinPath(m_settings.folder, QLatin1String(ServerIniFile)));
    // A login connection still open at a reset keeps its socket until the workstation closes
    // it, so that a message it still sends is registered rather than cut off.
    for (int i = 0; i < SocketCount; ++i)
        AcceptFree[size_t(i)] = Winsock[size_t(i)]->isClosed();
    NoticeFree.fill(true);
    m_registry.clear();
    ListBusy = false;
    TcpServer.listen(m_settings.loginPort);
    audit(AuditConsoleStarted.arg(markControlCharacters(SitePrefix)));
    emit started();
    // Requests that waited through a reset are served now.
    acceptWaitingLogin();
}

void Console::AcceptLogin(quint32 requestId)
{
    // Requests are served in the order they came, so the one named may already have been
    // taken by a socket freed in between, and an older one may still wait.
    Q_UNUSED(requestId);
    acceptWaitingLogin();
}

void Console::acceptWaitingLogin()
{
    // With all ten login sockets busy, requests wait for the next one to be released rather
    // than being refused.
    for (int i = 0; i < SocketCount && TcpServer.hasWaiting(); ++i) {
        if (!AcceptFree[size_t(i)])
            continue;
        QHostAddress peer;
        const qintptr descriptor = TcpServer.takeOldest(&peer);
        AcceptFree[size_t(i)] = false;
        m_loginAssembly[size_t(i)].begin();
        Winsock[size_t(i)]->accept(descriptor, peer);
        m_loginDeadline[size_t(i)]->start();
    }
}

void Console::ReceiveLogin(int index)
{
    TcpLink *link = Winsock.at(size_t(index));
    const LoginAssembly::Result result =
        m_loginAssembly[size_t(index)].receive(link->takeArrived(), SitePrefix);
    switch (result.kind) {
    case LoginAssembly::Result::Kind::Nothing:
        return;
    case LoginAssembly::Result::Kind::Incomplete:
        reportIncomplete(result.text);
        return;
    case LoginAssembly::Result::Kind::Login:
        // The connection has done its part; it gets the same time again for a further
        // message or its close.
        m_loginDeadline[size_t(index)]->start();
        registerLogin(result.login, link->peerAddress());
        return;
    }
}

void Console::registerLogin(const LoginParse &login, const QHostAddress &peer)
{
    // A line end or other control character would break the list line or forge a log line.
    if (hasControlCharacter(login.examNumber) || hasControlCharacter(login.name) ||
        hasControlCharacter(login.address)) {
        appendLog(login.examNumber + login.name, ControlCharacterSuffix);
        return;
    }
    // The notice later goes to the address the message names; only the machine the login
    // really came from is trusted with it.
    const QHostAddress claimed(login.address);
    if (!addressMatchesSender(login.address, peer)) {
        appendLog(login.examNumber + login.name, AddressMismatchSuffix);
        return;
    }
    const LoginRegistry::Result result =
        m_registry.record(login.examNumber, login.name, login.address, claimed);
    if (result.outcome == LoginRegistry::Outcome::Full) {
        appendLog(login.examNumber + login.name, RegistryFullSuffix);
        return;
    }
    const LoginSlot &slot = m_registry.slot(result.slot);
    const QString line = loginLine(slot.examNumber, slot.name, slot.address, now());
    takeListBusy();
    if (result.outcome == LoginRegistry::Outcome::RepeatedLogin)
        removeListLineOf(slot.examNumber);
    m_view->addListLine(line);
    releaseListBusy();
    if (result.outcome == LoginRegistry::Outcome::NewLogin)
        m_view->setCountText(QString::number(m_registry.loginCount()));
    const QString &event =
        result.outcome == LoginRegistry::Outcome::NewLogin ? AuditLoginRegistered : AuditLoginAgain;
    audit(event.arg(slot.examNumber, slot.name, slot.address));
    emit loginRecorded(result.slot, now());
}

void Console::reportIncomplete(const QString &message)
{
    appendLog(message.left(ExamNumberLength), IncompleteSuffix);
}

void Console::takeListBusy()
{
    while (ListBusy)
        yieldOnce();
    ListBusy = true;
}

void Console::removeListLineOf(const QString &examNumber)
{
    for (int i = 0; i < m_view->listCount(); ++i) {
        if (m_view->listLine(i).left(ExamNumberLength) == examNumber) {
            m_view->removeListLine(i);
            return;
        }
    }
}

void Console::ReleaseLoginSocket(int index)
{
    // Whatever is still unread belongs to the message; a message still not whole is lost
    // with the connection, and the log says so.
    ReceiveLogin(index);
    const LoginAssembly::Result rest = m_loginAssembly[size_t(index)].end(SitePrefix);
    if (rest.kind == LoginAssembly::Result::Kind::Incomplete)
        reportIncomplete(rest.text);
    freeLoginSocket(index);
}

void Console::LoginDeadlinePassed(int index)
{
    TcpLink *link = Winsock.at(size_t(index));
    if (link->isClosed())
        return;
    // What has arrived but not been handled yet still counts.
    ReceiveLogin(index);
    if (m_loginDeadline[size_t(index)]->isActive())
        return; // a whole message came in time; the deadline has started over
    bool v4 = false;
    const quint32 peerV4 = link->peerAddress().toIPv4Address(&v4);
    const QString address = v4 ? QHostAddress(peerV4).toString() : link->peerAddress().toString();
    // A connection left open after its message has lost nothing; one that never completed
    // its message means an examinee who is not on the list.
    if (m_loginAssembly[size_t(index)].hasDelivered())
        audit(AuditIdleClosed.arg(address));
    else
        appendLog(address, LoginTimeoutSuffix);
    m_loginAssembly[size_t(index)].drop();
    freeLoginSocket(index);
}

void Console::freeLoginSocket(int index)
{
    m_loginDeadline[size_t(index)]->stop();
    Winsock.at(size_t(index))->close();
    AcceptFree[size_t(index)] = true;
    acceptWaitingLogin();
}

bool Console::anyNoticeBusy() const
{
    return std::any_of(NoticeFree.begin(), NoticeFree.end(), [](bool free) { return !free; });
}

int Console::lowestFreeNotice() const
{
    for (int j = 0; j < SocketCount; ++j) {
        if (NoticeFree[size_t(j)])
            return j;
    }
    return -1;
}

void Console::DispatchStart()
{
    // The dispatch under way reaches every registered slot; a second one started inside its
    // waits would send the same slots a second notice.
    if (m_dispatching)
        return;
    m_dispatching = true;
    const quint64 epoch = m_resetEpoch;
    // A reset inside one of the waits has already put the console back to its start; the
    // dispatch then ends without touching what the reset set up.
    const auto overtaken = [&] { return epoch != m_resetEpoch; };

    TcpServer.close();
    while (anyNoticeBusy()) {
        yieldOnce();
        if (overtaken())
            return;
    }
    m_view->setStartEnabled(false);
    m_walking = true;
    m_dispatchOpen = true;
    m_noticesSent = 0;
    m_noticesFailed = 0;
    audit(AuditDispatchBegun);
    emit dispatchBegun();
    for (int k = 1; k <= SlotCount; ++k) {
        const SlotState state = m_registry.slot(k).state;
        if (state != SlotState::LoggedIn && state != SlotState::LoggedInAgain)
            continue;
        int j = lowestFreeNotice();
        while (j < 0) {
            yieldOnce();
            if (overtaken())
                return;
            j = lowestFreeNotice();
        }
        NoticeFree[size_t(j)] = false;
        NoticeSlot[size_t(j)] = k;
        Winsock1[size_t(j)]->connectTo(m_registry.slot(k).peer, m_settings.noticePort);
    }
    m_view->setStartEnabled(true);
    m_dispatching = false;
    m_walking = false;
    TcpServer.listen(m_settings.loginPort);
    dispatchEndedIfDone();
}

void Console::dispatchEndedIfDone()
{
    if (!m_dispatchOpen || m_walking || anyNoticeBusy())
        return;
    m_dispatchOpen = false;
    audit(AuditDispatchEnded.arg(m_noticesSent).arg(m_noticesFailed));
    emit dispatchEnded(m_noticesSent, m_noticesFailed);
}

void Console::SendStartNotice(int index)
{
    Winsock1.at(size_t(index))->send(toAnsi(QString::fromLatin1(StartNotice)));
}

void Console::finishNotice(int index, quint64 epoch)
{
    Winsock1[size_t(index)]->close();
    yieldOnce();
    // After a reset inside the yield the socket may already serve a new dispatch.
    if (epoch != m_resetEpoch)
        return;
    NoticeFree[size_t(index)] = true;
    dispatchEndedIfDone();
}

void Console::NoticeSent(int index)
{
    const quint64 epoch = m_resetEpoch;
    const LoginSlot &slot = m_registry.slot(NoticeSlot.at(size_t(index)));
    audit(AuditNoticeDelivered.arg(slot.examNumber, slot.name, slot.address));
    ++m_noticesSent;
    m_registry.setState(NoticeSlot[size_t(index)], SlotState::Dispatched);
    emit noticeFinished(NoticeSlot[size_t(index)], true, now());
    finishNotice(index, epoch);
}

void Console::NoticeFailed(int index)
{
    const quint64 epoch = m_resetEpoch;
    const LoginSlot &slot = m_registry.slot(NoticeSlot.at(size_t(index)));
    appendLog(slot.examNumber + slot.name, AnomalySuffix);
    ++m_noticesFailed;
    m_registry.setState(NoticeSlot[size_t(index)], SlotState::Dispatched);
    emit noticeFinished(NoticeSlot[size_t(index)], false, now());
    finishNotice(index, epoch);
}

void Console::PrepareExam()
{
    if (!m_view->confirm(PrepareQuestion))
        return;
    TcpServer.close();
    for (TcpLink *notice : Winsock1)
        notice->close();
    m_view->setCountText({});
    m_view->clearList();
    m_view->setLogText({});
    // The log was emptied: a server.log that still fails says so again.
    m_auditFailing = false;
    if (m_dispatchOpen)
        audit(AuditDispatchCut);
    audit(AuditReset);
    ++m_resetEpoch;
    m_dispatching = false;
    m_walking = false;
    m_dispatchOpen = false;
    StartConsole();
    // A dispatch that the reset cut short may have left the button disabled.
    m_view->setStartEnabled(true);
    m_view->focusStart();
}

void Console::ExitConsole()
{
    if (!m_view->confirm(ExitQuestion))
        return;
    if (TcpServer.isListening())
        TcpServer.close();
    TcpServer.dropWaiting();
    audit(AuditExit);
    for (int i = 0; i < SocketCount; ++i) {
        m_loginDeadline[size_t(i)]->stop();
        if (!Winsock[size_t(i)]->isClosed())
            Winsock[size_t(i)]->close();
        if (!Winsock1[size_t(i)]->isClosed())
            Winsock1[size_t(i)]->close();
    }
    m_ended = true;
    ++m_resetEpoch;
    m_view->endProgram();
}

} // namespace lab::server
