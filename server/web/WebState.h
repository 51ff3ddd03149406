#pragma once

#include "Roster.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the console's web page shows: a copy of the console's state, made on the console's
// thread and read by the web server's, never the other way round.
namespace lab::server::web {

enum class SeatState { Absent, LoggedIn, Notified, Failed };

// The state's name in the JSON ("absent", "loggedIn", "notified", "failed") and on the page
// (未登录, 已登录, 已通知, 失败).
QString seatStateName(SeatState state);
QString seatStateText(SeatState state);

struct WebSeat
{
    QString examNumber;
    QString name;      // the roster's name; for a login not on the roster, the login's
    QString loginName; // as the last login gave it; empty while absent
    QString address;   // as the last login gave it
    SeatState state = SeatState::Absent;
    QString loginTime;  // HH:mm:ss of the last login
    QString noticeTime; // HH:mm:ss of the start notice delivered or failed
    QString anomaly;    // the anomaly line of a failed notice
    bool onRoster = false;
    bool again = false; // logged in more than once
};

struct RefusedLogin
{
    QString time;
    QString examNumber;
    QString name;
    QString address;
    QString reason;
};

// The lists the page carries are cut to their latest entries, so that a flood of bad logins
// cannot grow every answer without bound; the totals still count them all.
inline constexpr qsizetype MaxAnomalyLines = 500;
inline constexpr qsizetype MaxRefusedLogins = 200;

struct WebSnapshot
{
    quint64 version = 0;
    QString sitePrefix;
    bool hasRoster = false;
    QString rosterNote; // why ks.txt could not be read; empty when it was, or is absent
    int loginCount = 0; // the window's count: new logins since the start or the reset
    // The roster's examinees in its order, then logins not on it by exam number; without a
    // roster, the logins by exam number.
    QList<WebSeat> seats;
    QStringList anomalies;
    qsizetype anomalyTotal = 0;
    QList<RefusedLogin> refused;
    qsizetype refusedTotal = 0;
    bool dispatching = false;
    bool dispatched = false; // a dispatch has ended since the start or the reset
    int dispatchTotal = 0;
    int dispatchSent = 0;
    int dispatchFailed = 0;
};

// The snapshot as the JSON of GET /state (UTF-8, compact).
QByteArray stateJson(const WebSnapshot &snapshot);

// Keeps a snapshot up to date from the console's events. Everything that came from the
// network is stored with its control characters marked, as the console's log shows them.
class WebModel
{
public:
    // The console (re)started: every seat is absent again. `roster` is ks.txt when it was
    // read; `rosterNote` says why it could not be.
    void start(const QString &sitePrefix, const std::optional<Roster> &roster,
               const QString &rosterNote);
    void recordLogin(const QString &examNumber, const QString &name, const QString &address,
                     const QString &time, int loginCount);
    void finishNotice(const QString &examNumber, bool delivered, const QString &time);
    void addAnomaly(const QString &line);
    void addRefused(const RefusedLogin &login);
    void beginDispatch(int total);
    void endDispatch(int sent, int failed);

    const WebSnapshot &snapshot() const { return m_state; }

private:
    WebSeat &seatFor(const QString &examNumber);

    WebSnapshot m_state;
    // Where each exam number's seat is in m_state.seats.
    QHash<QString, qsizetype> m_index;
    qsizetype m_rosterSeats = 0;
};

} // namespace lab::server::web
