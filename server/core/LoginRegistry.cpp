/*
 * Keeps one slot per exam number. record looks the number up first and takes a new slot only when
 * find returns 0, so LoginCount is both the number of logins and the last filled slot, until clear
 * resets both together.
 */
#include "LoginRegistry.h"

#include "LabError.h"

namespace lab::server {

LoginRegistry::Result LoginRegistry::record(const QString &examNumber, const QString &name,
                                            const QString &address, const QHostAddress &peer)
{
    int number = find(examNumber);
    Outcome outcome = Outcome::RepeatedLogin;
    if (number == 0) {
        // Slots never empty one by one, so the lowest free slot follows the filled ones.
        if (LoginCount >= SlotCount)
            return {Outcome::Full, 0};
        ++LoginCount;
        number = LoginCount;
        outcome = Outcome::NewLogin;
    }
    LoginSlot &s = at(number);
    s.examNumber = examNumber;
    s.name = name;
    s.address = address;
    s.peer = peer;
    // A repeated login also takes a Dispatched slot back to LoggedInAgain.
    s.state = outcome == Outcome::NewLogin ? SlotState::LoggedIn : SlotState::LoggedInAgain;
    return {outcome, number};
}

void LoginRegistry::clear()
{
    m_slots.fill(LoginSlot{});
    LoginCount = 0;
}

const LoginSlot &LoginRegistry::slot(int number) const
{
    if (number < 1 || number > SlotCount)
        throw LabError(ErrorKind::SubscriptOutOfRange, QStringLiteral("login slot %1").arg(number));
    return m_slots[size_t(number - 1)];
}

LoginSlot &LoginRegistry::at(int number)
{
    // Shares the range check of slot(); the cast is sound because this method runs only on a
    // non-const registry.
    return const_cast<LoginSlot &>(std::as_const(*this).slot(number));
}

void LoginRegistry::setState(int number, SlotState state)
{
    at(number).state = state;
}

int LoginRegistry::find(const QString &examNumber) const
{
    // Stops at LoginCount, so the empty number of an unfilled slot is never matched.
    for (int number = 1; number <= LoginCount; ++number) {
        if (m_slots[size_t(number - 1)].examNumber == examNumber)
            return number;
    }
    return 0;
}

} // namespace lab::server
