// The login registry: slot transitions, LoginCount and a full registry.
#include "LabError.h"
#include "LoginRegistry.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab::server;

// Plays sequences of logins into a LoginRegistry and reads back the slots, the count and the
// outcomes. A new number takes the next slot, counted from 1, while a number already held keeps
// its slot and only changes its state and data. Each test run builds its own registry, so the
// tests do not depend on their order.
class TestRegistry : public QObject
{
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void dispatchedLogsInAgain();
    void full();
    void slotOutOfRange_data();
    void slotOutOfRange();
};

void TestRegistry::transitions_data()
{
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QList<int>>("states"); // of slots 1, 2, ... in order
    QTest::addColumn<int>("count");

    // States are compared as the integer values of SlotState: 1 after one login, 2 after a
    // repeated one.
    QTest::newRow("first login") << QStringList{u"010001"_s} << QList<int>{1} << 1;
    QTest::newRow("repeated") << QStringList{u"010001"_s, u"010001"_s} << QList<int>{2} << 1;
    // Slots go by arrival, not by number: 010009 came first and holds slot 1, so the repeat of
    // 010001 changes slot 2 alone and the count stays 2.
    QTest::newRow("two, then the second again")
        << QStringList{u"010009"_s, u"010001"_s, u"010001"_s} << QList<int>{1, 2} << 2;
    // A third login changes nothing more: the state stays 2 and the count 1.
    QTest::newRow("three times") << QStringList{u"010001"_s, u"010001"_s, u"010001"_s}
                                 << QList<int>{2} << 1;
}

void TestRegistry::transitions()
{
    QFETCH(QStringList, logins);
    QFETCH(QList<int>, states);
    LoginRegistry registry;
    for (const QString &number : logins)
        registry.record(number, u"名"_s, u"127.0.0.2"_s, QHostAddress::LocalHost);
    QTEST(int(registry.loginCount()), "count");
    // Slots count from 1 but the list from 0, hence k - 1.
    for (int k = 1; k <= int(states.size()); ++k)
        QCOMPARE(int(registry.slot(k).state), states[k - 1]);
    // The slot after the last expected one must be untouched, which shows that a repeat did not
    // take a second slot.
    QCOMPARE(registry.slot(int(states.size()) + 1).state, SlotState::Free);
    QVERIFY(registry.slot(int(states.size()) + 1).examNumber.isEmpty());
}

void TestRegistry::dispatchedLogsInAgain()
{
    LoginRegistry registry;
    const auto first =
        registry.record(u"010001"_s, u"张三"_s, u"127.0.0.2"_s, QHostAddress(u"127.0.0.2"_s));
    // Dispatched must not be final: the next login of the same number turns it into LoggedInAgain
    // and replaces name, address and peer.
    registry.setState(first.slot, SlotState::Dispatched);
    const auto again =
        registry.record(u"010001"_s, u"张三丰"_s, u"127.0.0.3"_s, QHostAddress(u"127.0.0.3"_s));
    QCOMPARE(again.outcome, LoginRegistry::Outcome::RepeatedLogin);
    QCOMPARE(again.slot, first.slot);
    const LoginSlot &slot = registry.slot(first.slot);
    QCOMPARE(slot.state, SlotState::LoggedInAgain);
    QCOMPARE(slot.name, u"张三丰"_s);
    QCOMPARE(slot.address, u"127.0.0.3"_s);
    QCOMPARE(slot.peer, QHostAddress(u"127.0.0.3"_s));
}

void TestRegistry::full()
{
    LoginRegistry registry;
    for (int i = 1; i <= SlotCount; ++i) {
        // The counter is filled to four digits, so 7 gives "010007" and the last one, 200, gives
        // "010200", which is logged in again below.
        const auto result = registry.record(QStringLiteral("01%1").arg(i, 4, 10, QLatin1Char('0')),
                                            u"x"_s, u"1.1.1.1"_s, QHostAddress());
        QCOMPARE(result.slot, i);
    }
    const auto refused = registry.record(u"019999"_s, u"x"_s, u"1.1.1.1"_s, QHostAddress());
    QCOMPARE(refused.outcome, LoginRegistry::Outcome::Full);
    QCOMPARE(int(registry.loginCount()), SlotCount);
    // 0 means not found; it cannot be confused with a slot, as slots begin at 1. The refused login
    // has left no trace.
    QCOMPARE(registry.find(u"019999"_s), 0);
    // A full registry still takes the repeated login of a number it holds.
    const auto repeated = registry.record(u"010200"_s, u"y"_s, u"1.1.1.2"_s, QHostAddress());
    QCOMPARE(repeated.outcome, LoginRegistry::Outcome::RepeatedLogin);
    QCOMPARE(repeated.slot, SlotCount);
    // Clearing frees the slots and sets the count back, so the registry can be used again.
    registry.clear();
    QCOMPARE(int(registry.loginCount()), 0);
    QCOMPARE(registry.slot(1).state, SlotState::Free);
}

void TestRegistry::slotOutOfRange_data()
{
    QTest::addColumn<int>("number");
    // The nearest numbers outside the valid range of 1 to SlotCount, one on each side.
    QTest::newRow("zero") << 0;
    QTest::newRow("201") << SlotCount + 1;
}

void TestRegistry::slotOutOfRange()
{
    QFETCH(int, number);
    LoginRegistry registry;
    // A bad slot number has to throw rather than return some slot.
    QVERIFY_THROWS_EXCEPTION(lab::LabError, registry.slot(number));
}

QTEST_APPLESS_MAIN(TestRegistry)
#include "tst_registry.moc"
