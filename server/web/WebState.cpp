/*
 * Keeps the page's copy of the exam and turns a snapshot of it into JSON. start() lays out the
 * roster's seats; logins, notices, anomalies, refusals and dispatches then change that state in
 * place. Seats stand in one list, the roster's first in file order and the others after them by
 * exam number, with an index from exam number to position that must move with every insertion.
 * Control characters in names, numbers, addresses and logged lines are marked on the way in, so
 * stateJson() writes the fields as they stand.
 */
#include "WebState.h"

#include "AnsiText.h"
#include "LoginMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab::server::web {

// The fixed word for a state in the JSON, sent beside the text of seatStateText() that people
// read. A state added to the enum needs a case in both and a counter in stateJson(), or it goes
// out as an empty string and is missing from the counts.
QString seatStateName(SeatState state)
{
    switch (state) {
    case SeatState::Absent:
        return u"absent"_s;
    case SeatState::LoggedIn:
        return u"loggedIn"_s;
    case SeatState::Notified:
        return u"notified"_s;
    case SeatState::Failed:
        return u"failed"_s;
    }
    return {};
}

QString seatStateText(SeatState state)
{
    switch (state) {
    case SeatState::Absent:
        return u"未登录"_s;
    case SeatState::LoggedIn:
        return u"已登录"_s;
    case SeatState::Notified:
        return u"已通知"_s;
    case SeatState::Failed:
        return u"失败"_s;
    }
    return {};
}

// The four state counters are taken from the seats, so absent, present, notified and failed add up
// to seats.
QByteArray stateJson(const WebSnapshot &s)
{
    QJsonArray seats;
    int absent = 0;
    int loggedIn = 0;
    int notified = 0;
    int failed = 0;
    int notOnRoster = 0;
    for (const WebSeat &seat : s.seats) {
        switch (seat.state) {
        case SeatState::Absent:
            ++absent;
            break;
        case SeatState::LoggedIn:
            ++loggedIn;
            break;
        case SeatState::Notified:
            ++notified;
            break;
        case SeatState::Failed:
            ++failed;
            break;
        }
        if (!seat.onRoster)
            ++notOnRoster;
        seats.append(QJsonObject{
            {u"examNumber"_s, seat.examNumber},
            {u"name"_s, seat.name},
            {u"loginName"_s, seat.loginName},
            {u"address"_s, seat.address},
            {u"state"_s, seatStateName(seat.state)},
            {u"stateText"_s, seatStateText(seat.state)},
            {u"loginTime"_s, seat.loginTime},
            {u"noticeTime"_s, seat.noticeTime},
            {u"anomaly"_s, seat.anomaly},
            {u"onRoster"_s, seat.onRoster},
            {u"again"_s, seat.again},
        });
    }
    QJsonArray refused;
    for (const RefusedLogin &login : s.refused) {
        refused.append(QJsonObject{
            {u"time"_s, login.time},
            {u"examNumber"_s, login.examNumber},
            {u"name"_s, login.name},
            {u"address"_s, login.address},
            {u"reason"_s, login.reason},
        });
    }
    // "loggedIn" is the console's own login count, while "present" counts the seats whose state is
    // LoggedIn at this moment: a seat that has been notified leaves "present" for "notified".
    // "anomalies" and "refused" are running totals and may exceed the lists below, which keep the
    // latest entries. With no roster every seat lacks onRoster, so notOnRoster is given as 0 and
    // not as the number of seats.
    const QJsonObject counts{
        {u"loggedIn"_s, s.loginCount},
        {u"seats"_s, int(s.seats.size())},
        {u"absent"_s, absent},
        {u"present"_s, loggedIn},
        {u"notified"_s, notified},
        {u"failed"_s, failed},
        {u"notOnRoster"_s, s.hasRoster ? notOnRoster : 0},
        {u"anomalies"_s, qint64(s.anomalyTotal)},
        {u"refused"_s, qint64(s.refusedTotal)},
    };
    const QJsonObject dispatch{
        {u"active"_s, s.dispatching},    {u"ended"_s, s.dispatched},
        {u"total"_s, s.dispatchTotal},   {u"sent"_s, s.dispatchSent},
        {u"failed"_s, s.dispatchFailed},
    };
    const QJsonObject root{
        {u"version"_s, qint64(s.version)},
        {u"sitePrefix"_s, s.sitePrefix},
        {u"roster"_s, s.hasRoster},
        {u"rosterNote"_s, s.rosterNote},
        {u"counts"_s, counts},
        {u"dispatch"_s, dispatch},
        {u"seats"_s, seats},
        {u"anomalies"_s, QJsonArray::fromStringList(s.anomalies)},
        {u"refused"_s, refused},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Everything from the round before is dropped except the version. The index is cleared together
// with the seats, since its positions would otherwise point into the old list.
void WebModel::start(const QString &sitePrefix, const std::optional<Roster> &roster,
                     const QString &rosterNote)
{
    const quint64 version = m_state.version;
    m_state = WebSnapshot();
    m_state.version = version;
    m_state.sitePrefix = markControlCharacters(sitePrefix);
    m_state.rosterNote = rosterNote;
    m_index.clear();
    if (roster) {
        m_state.hasRoster = true;
        for (const RosterLine &line : roster->examinees()) {
            const QString number = trimSpaces(line.examNumber);
            // A number the roster names twice is one seat, under its first line.
            if (number.isEmpty() || m_index.contains(number))
                continue;
            WebSeat seat;
            seat.examNumber = markControlCharacters(number);
            seat.name = markControlCharacters(line.name);
            seat.onRoster = true;
            // The key is the trimmed number before marking, the seat shows the marked one. The
            // size before the append is the position the new seat will have.
            m_index.insert(number, m_state.seats.size());
            m_state.seats.append(seat);
        }
    }
    // Marks where the roster's part ends; seatFor() inserts at or after this position, so the
    // roster's seats never move.
    m_rosterSeats = m_state.seats.size();
}

// Finds the seat of an exam number or makes one. The reference points into the list, so it holds
// only until the next insertion; callers use it at once and do not keep it.
WebSeat &WebModel::seatFor(const QString &examNumber)
{
    if (const auto found = m_index.constFind(examNumber); found != m_index.cend())
        return m_state.seats[*found];
    // A login not on the roster: among the others, in exam number order.
    const auto begin = m_state.seats.begin() + m_rosterSeats;
    const auto at = std::lower_bound(
        begin, m_state.seats.end(), examNumber,
        [](const WebSeat &seat, const QString &number) { return seat.examNumber < number; });
    const qsizetype position = at - m_state.seats.begin();
    WebSeat seat;
    seat.examNumber = markControlCharacters(examNumber);
    m_state.seats.insert(position, seat);
    // Seats from the insertion point on have moved up by one, and their index entries follow. With
    // three roster seats and "A5" at 3, a login from "A3" goes in at 3 and "A5" is moved to 4. The
    // new number is entered after the loop, or it would be shifted too.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (*it >= position)
            ++*it;
    }
    m_index.insert(examNumber, position);
    return m_state.seats[position];
}

void WebModel::recordLogin(const QString &examNumber, const QString &name, const QString &address,
                           const QString &time, int loginCount)
{
    WebSeat &seat = seatFor(examNumber);
    // Must be read before the state is overwritten. Any earlier login counts, even one already
    // notified or failed, and the seat goes back to LoggedIn with its old notice time and anomaly
    // cleared.
    seat.again = seat.state != SeatState::Absent;
    seat.state = SeatState::LoggedIn;
    seat.loginName = markControlCharacters(name);
    // A roster seat keeps the roster's name, with the name given at login beside it in loginName;
    // a seat off the roster has no other name to show.
    if (!seat.onRoster)
        seat.name = seat.loginName;
    seat.address = markControlCharacters(address);
    seat.loginTime = time;
    seat.noticeTime.clear();
    seat.anomaly.clear();
    m_state.loginCount = loginCount;
}

void WebModel::finishNotice(const QString &examNumber, bool delivered, const QString &time)
{
    WebSeat &seat = seatFor(examNumber);
    seat.state = delivered ? SeatState::Notified : SeatState::Failed;
    seat.noticeTime = time;
    // The console logs a failed notice just before it reports it.
    seat.anomaly = delivered || m_state.anomalies.isEmpty() ? QString() : m_state.anomalies.last();
    // Counts progress only while a dispatch runs: with a total of 30, after 12 delivered and 1
    // failed the page shows 12 and 1. A notice finished outside a dispatch changes its seat alone.
    if (m_state.dispatching) {
        ++(delivered ? m_state.dispatchSent : m_state.dispatchFailed);
    }
}

void WebModel::addAnomaly(const QString &line)
{
    // The newest line goes last and the oldest is dropped from the front, so finishNotice() finds
    // the latest in last(); the total still counts those dropped.
    m_state.anomalies.append(markControlCharacters(line));
    ++m_state.anomalyTotal;
    if (m_state.anomalies.size() > MaxAnomalyLines)
        m_state.anomalies.removeFirst();
}

void WebModel::addRefused(const RefusedLogin &login)
{
    m_state.refused.append({login.time, markControlCharacters(login.examNumber),
                            markControlCharacters(login.name), markControlCharacters(login.address),
                            markControlCharacters(login.reason)});
    ++m_state.refusedTotal;
    if (m_state.refused.size() > MaxRefusedLogins)
        m_state.refused.removeFirst();
}

void WebModel::beginDispatch(int total)
{
    m_state.dispatching = true;
    m_state.dispatched = false;
    m_state.dispatchTotal = total;
    m_state.dispatchSent = 0;
    m_state.dispatchFailed = 0;
}

// The console's final figures replace those counted notice by notice, so the end result does not
// depend on the running count.
void WebModel::endDispatch(int sent, int failed)
{
    m_state.dispatching = false;
    m_state.dispatched = true;
    m_state.dispatchSent = sent;
    m_state.dispatchFailed = failed;
}

} // namespace lab::server::web
