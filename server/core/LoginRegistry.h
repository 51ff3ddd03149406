#pragma once

#include "ServerConstants.h"

#include <QHostAddress>
#include <QString>

#include <array>

namespace lab::server {

enum class SlotState : qint16 { Free = 0, LoggedIn = 1, LoggedInAgain = 2, Dispatched = 3 };

struct LoginSlot
{
    QString examNumber;
    QString name;
    QString address;   // as the message gave it
    QHostAddress peer; // where the login came from; the notice goes there
    SlotState state = SlotState::Free;
};

// The 200 slots, numbered 1 to 200, filled from the lowest free number upward.
class LoginRegistry
{
public:
    enum class Outcome { NewLogin, RepeatedLogin, Full };
    struct Result
    {
        Outcome outcome;
        int slot = 0; // the slot filled or updated; 0 when the registry is full
    };

    // Records a login: the slot that holds `examNumber` becomes LoggedInAgain with the new
    // name and address; otherwise the lowest Free slot becomes LoggedIn and LoginCount rises.
    // A new number with no Free slot left changes nothing and reports Full.
    Result record(const QString &examNumber, const QString &name, const QString &address,
                  const QHostAddress &peer);

    void clear();
    // Slot numbers 1 to 200; throws SubscriptOutOfRange for any other.
    const LoginSlot &slot(int number) const;
    void setState(int number, SlotState state);
    // The slot that holds `examNumber`, 0 when none does.
    int find(const QString &examNumber) const;
    qint16 loginCount() const { return LoginCount; }

private:
    LoginSlot &at(int number);

    std::array<LoginSlot, SlotCount> m_slots;
    qint16 LoginCount = 0; // new logins since the last start or reset
};

} // namespace lab::server
