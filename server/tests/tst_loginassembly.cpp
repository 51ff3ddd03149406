// The login message put together from its arrivals: every cut the network may make, a
// character cut in two, text of another site, a connection that ends mid-message, a message
// that never ends, and control characters, which the assembly hands on untouched.
#include "AnsiText.h"
#include "LoginAssembly.h"
#include "ServerConstants.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab::server;
using Kind = LoginAssembly::Result::Kind;

namespace {

// One line per result that asks the console to act.
QString describe(const LoginAssembly::Result &result)
{
    switch (result.kind) {
    case Kind::Nothing:
        return {};
    case Kind::Login:
        return u"login "_s + result.login.examNumber + u'|' + result.login.name + u'|' +
               result.login.address;
    case Kind::Incomplete:
        return u"incomplete "_s + result.text;
    case Kind::OtherSite:
        return u"other site "_s + result.login.examNumber + u'|' + result.login.name + u'|' +
               result.login.address;
    }
    return {};
}

// `bytes` cut before each offset of `cuts`.
QList<QByteArray> cutAt(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        pieces.append(bytes.mid(from, cut - from));
        from = cut;
    }
    pieces.append(bytes.mid(from));
    return pieces;
}

} // namespace

class TestLoginAssembly : public QObject
{
    Q_OBJECT
private slots:
    void arrivals_data();
    void arrivals();
};

void TestLoginAssembly::arrivals_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<bool>("ended"); // the connection ends after the last arrival
    QTest::addColumn<QStringList>("results");

    const QString digits = u"01"_s;
    const QString chinese = u"考场"_s;
    const QByteArray message = lab::toAnsi(u"010203 张三+127.0.0.2+");
    const QStringList login{u"login 010203|张三|127.0.0.2"_s};
    QTest::newRow("whole, left open") << digits << QList<QByteArray>{message} << false << login;
    // Every byte offset of the message, those inside 张 and 三 among them.
    for (qsizetype cut = 1; cut < message.size(); ++cut) {
        QTest::addRow("cut at byte %d", int(cut))
            << digits << cutAt(message, {cut}) << true << login;
    }
    QTest::newRow("cut after the prefix and before the last plus")
        << digits << cutAt(message, {2, 19}) << true << login;

    // A prefix of two Chinese characters may be cut inside either or between them.
    const QByteArray chineseMessage = lab::toAnsi(u"考场0203 张三+127.0.0.2+");
    const QStringList chineseLogin{u"login 考场0203|张三|127.0.0.2"_s};
    for (qsizetype cut = 1; cut < chineseMessage.size(); ++cut) {
        QTest::addRow("Chinese prefix, cut at byte %d", int(cut))
            << chinese << cutAt(chineseMessage, {cut}) << true << chineseLogin;
    }
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < chineseMessage.size(); ++cut)
        everyByte.append(cut);
    QTest::newRow("Chinese prefix, one byte at a time")
        << chinese << cutAt(chineseMessage, everyByte) << true << chineseLogin;

    // Text after the second plus belongs to no message; a further message on the same
    // connection counts again.
    QTest::newRow("tail, then another message")
        << digits
        << QList<QByteArray>{lab::toAnsi(u"010203#欧阳明月光+127.0.0.2+tail+more"_s),
                             lab::toAnsi(u"010204 甲+127.0.0.2+"_s)}
        << true
        << QStringList{u"login 010203|欧阳明月光|127.0.0.2"_s, u"login 010204|甲|127.0.0.2"_s};

    // Another site's whole message is handed on by name, to be refused; text of another site
    // that never makes one is dropped without a word, at the end or past the limit.
    QTest::newRow("another site") << digits
                                  << QList<QByteArray>{lab::toAnsi(u"020203 张三+127.0.0.2+")}
                                  << true << QStringList{u"other site 020203|张三|127.0.0.2"_s};
    QTest::newRow("another site, in pieces")
        << digits << cutAt(lab::toAnsi(u"020203 张三+127.0.0.2+"), {2, 8}) << true
        << QStringList{u"other site 020203|张三|127.0.0.2"_s};
    QTest::newRow("another site, cut inside a character at the end")
        << digits << QList<QByteArray>{QByteArray("0\xbf")} << true << QStringList{};
    QTest::newRow("another site past the limit, then ours")
        << digits
        << QList<QByteArray>{QByteArray("02") + QByteArray(MaxLoginMessageBytes, 'x'), message}
        << true << login;
    QTest::newRow("another Chinese prefix in its first byte")
        << chinese << QList<QByteArray>{QByteArray("\xbf\xbd")} << true << QStringList{};
    QTest::newRow("nothing") << digits << QList<QByteArray>{QByteArray()} << true << QStringList{};

    // What is left at the end is judged as a whole; a cut character shows as U+FFFD.
    QTest::newRow("ended inside the name") << digits << QList<QByteArray>{QByteArray("010203 \xd5")}
                                           << true << QStringList{u"incomplete 010203 \ufffd"_s};
    QTest::newRow("ended before the last plus, in pieces")
        << digits << cutAt(message.chopped(1), {3, 8}) << true
        << QStringList{u"incomplete 010203 张三+127.0.0.2"_s};
    QTest::newRow("ended after the first character of the prefix")
        << digits << QList<QByteArray>{QByteArray("0")} << true << QStringList{u"incomplete 0"_s};
    QTest::newRow("not ended: held")
        << digits << QList<QByteArray>{QByteArray("010203 \xd5")} << false << QStringList{};

    // Held text past the limit is dropped once, and the connection may still deliver.
    const QByteArray start("010203 ");
    const QByteArray atLimit = start + QByteArray(MaxLoginMessageBytes - start.size(), 'x');
    QTest::newRow("at the limit, then whole")
        << digits << QList<QByteArray>{atLimit, QByteArray("+127.0.0.2+")} << true
        << QStringList{u"login 010203|"_s + QString(MaxLoginMessageBytes - start.size(), u'x') +
                       u"|127.0.0.2"_s};
    QTest::newRow("one past the limit, then a message")
        << digits << QList<QByteArray>{atLimit, QByteArray("x"), message} << true
        << QStringList{u"incomplete "_s + QString::fromLatin1(atLimit + 'x'), login[0]};
    QTest::newRow("past the limit with a cut character")
        << digits << QList<QByteArray>{atLimit + "\xd5"} << true
        << QStringList{u"incomplete "_s + QString::fromLatin1(atLimit)};

    // Control characters are no message ends: they reach the console, which refuses them.
    QTest::newRow("CR LF inside the name, split between them")
        << digits << cutAt(lab::toAnsi(u"010203 张三\r\n伪造+127.0.0.2+"), {12}) << true
        << QStringList{u"login 010203|张三\r\n伪造|127.0.0.2"_s};
    QTest::newRow("zero byte in the name")
        << digits << QList<QByteArray>{QByteArray("010203 \0+127.0.0.2+", 19)} << true
        << QStringList{u"login 010203|\0|127.0.0.2"_s};
    QTest::newRow("line end in text that is not whole")
        << digits << QList<QByteArray>{QByteArray("01\r\n")} << true
        << QStringList{u"incomplete 01\r\n"_s};
}

void TestLoginAssembly::arrivals()
{
    QFETCH(QString, prefix);
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(bool, ended);
    LoginAssembly assembly;
    assembly.begin();
    QStringList results;
    bool delivered = false;
    for (const QByteArray &bytes : arrivals) {
        const LoginAssembly::Result result = assembly.receive(bytes, prefix);
        delivered = delivered || result.kind == Kind::Login || result.kind == Kind::OtherSite;
        if (result.kind != Kind::Nothing)
            results.append(describe(result));
    }
    QCOMPARE(assembly.hasDelivered(), delivered);
    if (ended) {
        const LoginAssembly::Result rest = assembly.end(prefix);
        QVERIFY(rest.kind != Kind::Login);
        if (rest.kind != Kind::Nothing)
            results.append(describe(rest));
        QCOMPARE(assembly.heldBytes(), 0);
    }
    QTEST(results, "results");
    // A new connection on the same socket starts afresh.
    assembly.begin();
    QVERIFY(!assembly.hasDelivered());
    QCOMPARE(assembly.heldBytes(), 0);
}

QTEST_APPLESS_MAIN(TestLoginAssembly)
#include "tst_loginassembly.moc"
