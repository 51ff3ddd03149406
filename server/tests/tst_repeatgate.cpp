// Repeated lines of one kind from one address: the first written, the rest counted, the count
// written when the run goes quiet, once per flush period while it goes on, or when the table
// of runs needs room.
#include "RepeatGate.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab::server;

namespace {

constexpr qint64 Quiet = 2000;
constexpr qint64 Flush = 60000;

QString describe(const RepeatGate::Summary &summary)
{
    return summary.source + u' ' + summary.kind + u' ' + QString::number(summary.count);
}

} // namespace

class TestRepeatGate : public QObject
{
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void bounded();
};

// Each event is "<ms> <address> <kind>" (a line passed at that moment) or "<ms> due" (the
// counts due then); the result lists "write" for a line written in full and the counts in the
// order they came out.
void TestRepeatGate::runs_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("one line") << QStringList{u"0 a x"_s, u"5000 due"_s} << QStringList{u"write"_s};
    QTest::newRow("repeats counted, written when quiet")
        << QStringList{u"0 a x"_s,    u"10 a x"_s,   u"20 a x"_s,  u"1000 due"_s,
                       u"2019 due"_s, u"2020 due"_s, u"2030 a x"_s}
        << QStringList{u"write"_s, u"a x 2"_s, u"write"_s};
    QTest::newRow("another address is its own")
        << QStringList{u"0 a x"_s, u"1 b x"_s, u"2 a x"_s, u"3000 due"_s}
        << QStringList{u"write"_s, u"write"_s, u"a x 1"_s};
    QTest::newRow("another kind from the same address goes on beside it")
        << QStringList{u"0 a x"_s, u"1 a y"_s, u"2 a x"_s, u"3 a y"_s, u"4 a y"_s, u"3000 due"_s}
        << QStringList{u"write"_s, u"write"_s, u"a x 1"_s, u"a y 2"_s};
    QTest::newRow("a long flood writes its count once per flush period")
        << QStringList{u"0 a x"_s,     u"1000 a x"_s,  u"59000 a x"_s, u"60000 a x"_s,
                       u"60000 due"_s, u"61000 a x"_s, u"62000 due"_s, u"63001 due"_s}
        << QStringList{u"write"_s, u"a x 3"_s, u"a x 1"_s};
}

void TestRepeatGate::runs()
{
    QFETCH(QStringList, events);
    RepeatGate gate(Quiet, Flush, 100);
    QStringList results;
    for (const QString &event : events) {
        const QStringList parts = event.split(u' ');
        const qint64 now = parts[0].toLongLong();
        if (parts[1] == u"due"_s) {
            for (const RepeatGate::Summary &summary : gate.due(now))
                results.append(describe(summary));
            continue;
        }
        const RepeatGate::Verdict verdict = gate.pass(parts[1], parts[2], now);
        if (verdict.summary)
            results.append(describe(*verdict.summary));
        if (verdict.write)
            results.append(u"write"_s);
    }
    QTEST(results, "results");
    // A reset ends every run.
    gate.due(1000000, true);
    QVERIFY(gate.isEmpty());
}

// However many addresses take part, the table holds a bounded number of runs: the one seen
// least recently makes room, with its count.
void TestRepeatGate::bounded()
{
    RepeatGate gate(Quiet, Flush, 3);
    QVERIFY(gate.pass(u"a"_s, u"x"_s, 0).write);
    QVERIFY(!gate.pass(u"a"_s, u"x"_s, 1).write);
    QVERIFY(gate.pass(u"b"_s, u"x"_s, 2).write);
    QVERIFY(gate.pass(u"c"_s, u"x"_s, 3).write);
    const RepeatGate::Verdict verdict = gate.pass(u"d"_s, u"x"_s, 4);
    QVERIFY(verdict.write);
    QVERIFY(verdict.summary);
    QCOMPARE(describe(*verdict.summary), u"a x 1"_s);
    QCOMPARE(gate.runCount(), 3);
    QVERIFY(gate.pass(u"a"_s, u"x"_s, 5).write);
    QCOMPARE(gate.runCount(), 3);
}

QTEST_APPLESS_MAIN(TestRepeatGate)
#include "tst_repeatgate.moc"
