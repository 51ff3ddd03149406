#include "Console.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LoginMessage.h"
#include "ToolRunner.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <malloc.h>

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
      m_audit(joinPath(m_settings.folder, QLatin1String(ServerLogFile))),
      m_repeats(m_settings.repeatQuiet.count(), m_settings.repeatFlush.count(), RepeatSourceLimit),
      TcpServer(this)
{
    m_uptime.start();
    TcpServer.setSilentDeadline(m_settings.loginDeadline);
    // A workstation's whole message waiting goes before connections that trickle.
    TcpServer.setWholeJudge([this](QByteArrayView bytes) {
        const LoginParse login =
            parseLoginMessage(fromAnsi(bytes.first(wholeCharacterBytes(bytes))), SitePrefix);
        return login.kind == LoginParse::Kind::Complete || login.wholeMessage;
    });
    connect(&TcpServer, &LoginListener::connectionRequest, this,
            [this](quint32 id) { handle([=, this] { AcceptLogin(id); }); });
    connect(&TcpServer, &LoginListener::requestDropped, this,
            [this](const QHostAddress &peer, LoginListener::DropReason reason) {
                handle([=, this] {
                    ++m_loginEnded;
                    logFrom(peer, plainAddress(peer).toString(),
                            reason == LoginListener::DropReason::BusyAddress ? BusyAddressSuffix
                                                                             : SilentClosedSuffix);
                });
            });
    m_repeatTimer = new QTimer(this);
    m_repeatTimer->setInterval(std::min<qint64>(500, m_settings.repeatQuiet.count()));
    connect(m_repeatTimer, &QTimer::timeout, this,
            [this] { handle([this] { flushRepeats(false); }); });
    m_yieldTimer = new QTimer(this);
    m_yieldTimer->setSingleShot(true);
    m_yieldTimer->setTimerType(Qt::PreciseTimer);
    connect(m_yieldTimer, &QTimer::timeout, this,
            [this] { handle([this] { acceptWaitingLogin(); }); });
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
    // A failure is written down where the operator and server.log see it; the guard shows it
    // and the console goes on.
    const auto logged = [&] {
        try {
            body();
        } catch (const std::exception &error) {
            if (!std::exchange(m_failureLogged, false))
                noteFailure(FailureLine.arg(failureText(error)));
            throw;
        }
    };
    if (m_guard)
        m_guard(logged);
    else
        logged();
}

void Console::start()
{
    const Guard guard = std::exchange(m_guard, Guard());
    const auto restore = qScopeGuard([&] { m_guard = guard; });
    handle([this] { StartConsole(); });
}

void Console::noteFailure(const QString &text)
{
    m_view->setLogText(m_view->logText() + logLine(now(), text, {}, {}));
    audit(text);
    emit failureReported(text);
}

void Console::failBefore(const QString &text)
{
    noteFailure(text);
    m_failureLogged = true;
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

bool Console::logFrom(const QHostAddress &peer, const QString &subject, const QString &suffix,
                      const QString &kind, bool toWindow)
{
    const RepeatGate::Verdict verdict =
        m_repeats.pass(plainAddress(peer).toString(), kind.isEmpty() ? suffix : kind, uptimeMs());
    if (verdict.summary)
        writeRepeats(*verdict.summary);
    if (verdict.write) {
        if (toWindow)
            appendLog(subject, suffix);
        else
            audit(markControlCharacters(subject) + suffix);
    }
    if (!m_repeatTimer->isActive())
        m_repeatTimer->start();
    return verdict.write;
}

void Console::writeRepeats(const RepeatGate::Summary &summary)
{
    const QString text = RepeatSummary.arg(summary.count).arg(summary.kind.trimmed());
    // A count of lines that went to server.log only goes there too.
    if (summary.kind == IdleClosedSuffix)
        audit(summary.source + text);
    else
        appendLog(summary.source, text);
}

void Console::flushRepeats(bool all)
{
    const qsizetype before = m_repeats.runCount();
    for (const RepeatGate::Summary &summary : m_repeats.due(uptimeMs(), all))
        writeRepeats(summary);
    if (m_repeats.isEmpty()) {
        m_repeatTimer->stop();
        // A flood is over: the memory its connections took goes back to the system rather
        // than staying with the console for the rest of the exam.
        if (before > 0)
            ::malloc_trim(0);
    }
}

void Console::StartConsole()
{
    m_view->placeWindow();
    QString prefix;
    try {
        prefix = readSitePrefix(joinPath(m_settings.folder, QLatin1String(ServerIniFile)));
    } catch (const std::exception &error) {
        failBefore(StartFailedLine.arg(failureText(error)));
        throw;
    }
    startWith(prefix);
}

void Console::startWith(const QString &prefix)
{
    SitePrefix = prefix;
    // A login connection still open at a reset keeps its socket until the workstation closes
    // it, so that a message it still sends is registered rather than cut off.
    for (int i = 0; i < SocketCount; ++i)
        AcceptFree[size_t(i)] = Winsock[size_t(i)]->isClosed();
    NoticeFree.fill(true);
    m_registry.clear();
    m_refusedNumbers.clear();
    ListBusy = false;
    try {
        TcpServer.listen(m_settings.loginPort);
    } catch (const std::exception &error) {
        failBefore(StartFailedLine.arg(failureText(error)));
        throw;
    }
    audit(AuditConsoleStarted.arg(markControlCharacters(SitePrefix)));
    emit started();
    // Requests that waited through a reset are served now.
    acceptWaitingLogin();
}

void Console::AcceptLogin(quint32 requestId)
{
    // Requests are served ready ones first, oldest first, so the one named may already have
    // been taken by a socket freed in between, and an older one may still wait.
    Q_UNUSED(requestId);
    acceptWaitingLogin();
}

int Console::loginSocketsHeldBy(const QHostAddress &peer) const
{
    int held = 0;
    for (int i = 0; i < SocketCount; ++i) {
        const TcpLink *link = Winsock[size_t(i)];
        if (!AcceptFree[size_t(i)] && !link->isClosed() &&
            plainAddress(link->peerAddress()) == peer)
            ++held;
    }
    return held;
}

void Console::acceptWaitingLogin()
{
    // With all ten login sockets busy, requests wait for the next one to be released rather
    // than being refused. One address holds only a few of the sockets while others wait.
    const auto allowed = [this](const QHostAddress &peer) {
        return loginSocketsHeldBy(peer) < LoginSocketsPerAddress;
    };
    for (int i = 0; i < SocketCount && TcpServer.hasWaiting(); ++i) {
        if (!AcceptFree[size_t(i)])
            continue;
        QHostAddress peer;
        const qintptr descriptor = TcpServer.takeNext(&peer, allowed);
        if (descriptor < 0)
            break;
        takeLoginSocket(i, descriptor, peer);
    }
    yieldSocketsToReady();
}

void Console::takeLoginSocket(int index, qintptr descriptor, const QHostAddress &peer)
{
    AcceptFree[size_t(index)] = false;
    m_loginAssembly[size_t(index)].begin();
    m_loginSince[size_t(index)].start();
    try {
        Winsock[size_t(index)]->accept(descriptor, peer);
    } catch (const std::exception &error) {
        // That one connection is lost; the console and the other logins go on.
        AcceptFree[size_t(index)] = true;
        ++m_loginEnded;
        noteFailure(FailureLine.arg(failureText(error)));
        return;
    }
    m_loginDeadline[size_t(index)]->start();
}

void Console::yieldSocketsToReady()
{
    if (m_yielding)
        return;
    m_yielding = true;
    const auto allowed = [this](const QHostAddress &peer) {
        return loginSocketsHeldBy(peer) < LoginSocketsPerAddress;
    };
    const qint64 yieldAfter = LoginSocketYieldAfter.count();
    while (TcpServer.hasWhole(allowed)) {
        // A request with its whole message waits. Which connection gives way: one that has
        // sent nothing, then one whose login is done,
        // then one whose message stalled; the longest held first. A connection with data
        // still unread is about to be handled and keeps its socket.
        int victim = -1;
        int victimRank = 0;
        qint64 victimAge = 0;
        qint64 soonest = -1;
        for (int i = 0; i < SocketCount; ++i) {
            const TcpLink *link = Winsock[size_t(i)];
            if (AcceptFree[size_t(i)] || link->isClosed() || link->hasUnread())
                continue;
            const LoginAssembly &assembly = m_loginAssembly[size_t(i)];
            const qint64 age = m_loginSince[size_t(i)].elapsed();
            if (age < yieldAfter) {
                soonest = soonest < 0 ? yieldAfter - age : std::min(soonest, yieldAfter - age);
                continue;
            }
            const int rank = !assembly.hasReceived()                                ? 0
                             : assembly.hasDelivered() && assembly.heldBytes() == 0 ? 1
                                                                                    : 2;
            if (victim < 0 || rank < victimRank || (rank == victimRank && age > victimAge)) {
                victim = i;
                victimRank = rank;
                victimAge = age;
            }
        }
        if (victim < 0) {
            if (soonest >= 0 && !m_yieldTimer->isActive())
                m_yieldTimer->start(int(std::max<qint64>(soonest, 1)));
            break;
        }
        yieldLoginSocket(victim);
        QHostAddress peer;
        const qintptr descriptor = TcpServer.takeNext(&peer, allowed, LoginListener::Take::Whole);
        if (descriptor >= 0)
            takeLoginSocket(victim, descriptor, peer);
    }
    m_yielding = false;
}

void Console::yieldLoginSocket(int index)
{
    TcpLink *link = Winsock.at(size_t(index));
    const QHostAddress peer = link->peerAddress();
    const QString address = plainAddress(peer).toString();
    LoginAssembly &assembly = m_loginAssembly[size_t(index)];
    if (!assembly.hasReceived()) {
        logFrom(peer, address, SilentClosedSuffix);
    } else if (assembly.hasDelivered() && assembly.heldBytes() == 0) {
        // Its login is on the list; nothing is lost.
        logFrom(peer, address, IdleClosedSuffix, {}, false);
    } else {
        const LoginAssembly::Result rest = assembly.end(SitePrefix);
        if (rest.kind == LoginAssembly::Result::Kind::Incomplete)
            reportIncomplete(rest.text, peer);
    }
    assembly.drop();
    m_loginDeadline[size_t(index)]->stop();
    link->close();
    AcceptFree[size_t(index)] = true;
    ++m_loginEnded;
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
        reportIncomplete(result.text, link->peerAddress());
        return;
    case LoginAssembly::Result::Kind::OtherSite:
        m_loginDeadline[size_t(index)]->start();
        refuseOtherSite(result.login, link->peerAddress());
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
        refuse(login, peer, ControlCharacterSuffix);
        return;
    }
    // The notice later goes to the address the message names; only the machine the login
    // really came from is trusted with it.
    const QHostAddress claimed(login.address);
    if (!addressMatchesSender(login.address, peer)) {
        refuse(login, peer, AddressMismatchSuffix);
        return;
    }
    const LoginRegistry::Result result =
        m_registry.record(login.examNumber, login.name, login.address, claimed);
    if (result.outcome == LoginRegistry::Outcome::Full) {
        refuse(login, peer, RegistryFullSuffix);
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

void Console::refuse(const LoginParse &login, const QHostAddress &peer, const QString &suffix)
{
    if (logFrom(peer, login.examNumber + login.name, suffix))
        emit loginRefused(login.examNumber, login.name, login.address, suffix.trimmed());
}

void Console::refuseOtherSite(const LoginParse &login, const QHostAddress &peer)
{
    // Once per exam number until the next reset: the operator needs to know that this
    // examinee is missing and why, not how often the workstation tried.
    if (m_refusedNumbers.contains(login.examNumber))
        return;
    const QString source = plainAddress(peer).toString();
    const QString named = markControlCharacters(login.address);
    const QString where = addressMatchesSender(login.address, peer)
                              ? named
                              : named + QStringLiteral("，来自 ") + source;
    const QString reason =
        SitePrefix.isEmpty()
            ? QStringLiteral("server.ini 第一行没有考号前两位")
            : QStringLiteral("考号前两位不是本考点的“%1”").arg(markControlCharacters(SitePrefix));
    const QString suffix = SitePrefix.isEmpty()
                               ? NoPrefixSuffix.arg(where)
                               : OtherSiteSuffix.arg(markControlCharacters(SitePrefix), where);
    const QString subject = login.examNumber + login.name;
    // Past the numbers remembered, a flood of invented numbers is counted per address.
    if (m_refusedNumbers.size() >= RefusedNumberLimit) {
        logFrom(peer, subject, suffix, OtherSiteSuffix);
        return;
    }
    m_refusedNumbers.insert(login.examNumber);
    appendLog(subject, suffix);
    emit loginRefused(login.examNumber, login.name, login.address, reason);
}

void Console::reportIncomplete(const QString &message, const QHostAddress &peer)
{
    logFrom(peer, message.left(ExamNumberLength), IncompleteSuffix);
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
        reportIncomplete(rest.text, Winsock.at(size_t(index))->peerAddress());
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
    const QHostAddress peer = link->peerAddress();
    const QString address = plainAddress(peer).toString();
    // A connection left open after its message has lost nothing; one that never completed
    // its message means an examinee who is not on the list.
    if (m_loginAssembly[size_t(index)].hasDelivered())
        logFrom(peer, address, IdleClosedSuffix, {}, false);
    else
        logFrom(peer, address, LoginTimeoutSuffix);
    m_loginAssembly[size_t(index)].drop();
    freeLoginSocket(index);
}

void Console::freeLoginSocket(int index)
{
    m_loginDeadline[size_t(index)]->stop();
    Winsock.at(size_t(index))->close();
    AcceptFree[size_t(index)] = true;
    ++m_loginEnded;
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
        try {
            Winsock1[size_t(j)]->connectTo(m_registry.slot(k).peer, m_settings.noticePort);
        } catch (const std::exception &error) {
            noticeNotStarted(j, error);
        }
    }
    m_view->setStartEnabled(true);
    m_dispatching = false;
    m_walking = false;
    dispatchEndedIfDone();
    // A listener that cannot be opened again (another program took the port meanwhile) is
    // a failure the operator reads in the log; the console goes on and a reset tries again.
    try {
        TcpServer.listen(m_settings.loginPort);
    } catch (const std::exception &error) {
        noteFailure(ListenFailedLine.arg(failureText(error)));
    }
}

void Console::noticeNotStarted(int index, const std::exception &error)
{
    // The system gave no socket for it (too many open files, say): that slot's notice fails
    // as one whose connection broke, with the reason in server.log, and the dispatch goes
    // on with the next slot.
    audit(FailureLine.arg(failureText(error)));
    const LoginSlot &slot = m_registry.slot(NoticeSlot.at(size_t(index)));
    appendLog(slot.examNumber + slot.name, AnomalySuffix);
    ++m_noticesFailed;
    m_registry.setState(NoticeSlot[size_t(index)], SlotState::Dispatched);
    Winsock1[size_t(index)]->close();
    NoticeFree[size_t(index)] = true;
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
    try {
        Winsock1.at(size_t(index))->send(toAnsi(QString::fromLatin1(StartNotice)));
    } catch (const std::exception &error) {
        audit(FailureLine.arg(failureText(error)));
        NoticeFailed(index);
    }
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

QString Console::prepareQuestion() const
{
    const int count = m_registry.loginCount();
    return PrepareQuestion + QLatin1Char('\n') +
           (count > 0 ? PrepareClears.arg(count) : PrepareClearsNone);
}

void Console::PrepareExam()
{
    if (!m_view->confirm(prepareQuestion()))
        return;
    // server.ini is read before anything is touched: a reset that cannot read it keeps the
    // list, the registry and the listener as they were.
    QString prefix;
    try {
        prefix = readSitePrefix(joinPath(m_settings.folder, QLatin1String(ServerIniFile)));
    } catch (const std::exception &error) {
        failBefore(ResetFailedLine.arg(failureText(error)));
        throw;
    }
    TcpServer.close();
    for (TcpLink *notice : Winsock1)
        notice->close();
    flushRepeats(true);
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
    m_view->placeWindow();
    // A dispatch that the reset cut short may have left the button disabled; the button and
    // the focus are set also when listening fails.
    const auto ready = qScopeGuard([this] {
        m_view->setStartEnabled(true);
        m_view->focusStart();
    });
    startWith(prefix);
}

void Console::ExitConsole()
{
    if (!m_view->confirm(ExitQuestion))
        return;
    if (TcpServer.isListening())
        TcpServer.close();
    TcpServer.dropWaiting();
    flushRepeats(true);
    m_yieldTimer->stop();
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
