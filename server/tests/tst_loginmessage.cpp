// The login message grammar, the list and log line layout, and the SitePrefix of server.ini.
#include "AnsiText.h"
#include "LabError.h"
#include "LoginMessage.h"
#include "ServerConstants.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab::server;
using Kind = LoginParse::Kind;

// Runs the functions that take apart a workstation's login text, lay out the list and log lines
// and read the site prefix, and compares their results with literal values. Most checks are pairs:
// a _data method fills a table, and Qt Test then runs the method of the same name once per row,
// which fetches its columns by name, so names and types must agree in both. Rows share no state,
// and the file checks work in temporary directories of their own. The parsing rules meet in the
// prefix: an empty one read from server.ini makes the parser refuse logins as another site's.
class TestLoginMessage : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void senderAddress_data();
    void senderAddress();
    void wholeCharacters_data();
    void wholeCharacters();
    void loginLine_data();
    void loginLine();
    void anomalyLine();
    void timeText();
    void sitePrefix_data();
    void sitePrefix();
    void sitePrefixFailure_data();
    void sitePrefixFailure();
    void controlCharacters_data();
    void controlCharacters();
};

void TestLoginMessage::parse_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("examNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    // Characters 1 to 6 are the number, the seventh is skipped, the name runs to the next plus and
    // the address to the plus after that.
    QTest::newRow("whole") << u"010203 张三+127.0.0.2+"_s << u"01"_s << Kind::Complete
                           << u"010203"_s << u"张三"_s << u"127.0.0.2"_s;
    QTest::newRow("any seventh character")
        << u"010203X李四+10.0.0.1+"_s << u"01"_s << Kind::Complete << u"010203"_s << u"李四"_s
        << u"10.0.0.1"_s;
    // The search for the first plus has to begin after the seventh character; begun at it, the
    // name would come out empty and "ab" would become the address.
    QTest::newRow("plus as seventh character")
        << u"010203+ab+1.2.3.4+"_s << u"01"_s << Kind::Complete << u"010203"_s << u"ab"_s
        << u"1.2.3.4"_s;
    // A third plus and the CR LF lie in the ignored tail, so they neither change the address nor
    // the kind.
    QTest::newRow("after the second plus ignored")
        << u"010203 王五+1.2.3.4+x+y\r\n"_s << u"01"_s << Kind::Complete << u"010203"_s << u"王五"_s
        << u"1.2.3.4"_s;
    // Nothing between the seventh character and the plus is still a complete message, with an
    // empty name.
    QTest::newRow("empty name") << u"010203 +1.2.3.4+"_s << u"01"_s << Kind::Complete << u"010203"_s
                                << QString() << u"1.2.3.4"_s;
    // Another site's whole message is taken apart all the same, so that its refusal can name
    // the login.
    QTest::newRow("other site") << u"020203 张三+1.2.3.4+"_s << u"01"_s << Kind::OtherSite
                                << u"020203"_s << u"张三"_s << u"1.2.3.4"_s;
    // The prefix is compared exactly: "ab" does not match "AB".
    QTest::newRow("prefix case differs") << u"ab0203 x+1.2.3.4+"_s << u"AB"_s << Kind::OtherSite
                                         << u"ab0203"_s << u"x"_s << u"1.2.3.4"_s;
    // Every string starts with the empty string, so a bare starts-with test would accept this
    // login; an empty prefix has to match no site instead.
    QTest::newRow("empty prefix") << u"010203 x+1.2.3.4+"_s << QString() << Kind::OtherSite
                                  << u"010203"_s << u"x"_s << u"1.2.3.4"_s;
    // A wrong prefix settles the kind without waiting for the rest, but the fields stay empty
    // until the second plus is there.
    QTest::newRow("other site, no plus after the address")
        << u"020203 张三+1.2.3.4"_s << u"01"_s << Kind::OtherSite << QString() << QString()
        << QString();
    // "0" can still grow into "01", so the answer is to wait for more.
    QTest::newRow("start of the prefix")
        << u"0"_s << u"01"_s << Kind::Incomplete << QString() << QString() << QString();
    // "1" can no longer become "01", so the first character is enough to refuse.
    QTest::newRow("one character, not the prefix")
        << u"1"_s << u"01"_s << Kind::OtherSite << QString() << QString() << QString();
    // The number is already there in full, yet an incomplete message hands out none of its fields.
    QTest::newRow("six characters")
        << u"010203"_s << u"01"_s << Kind::Incomplete << QString() << QString() << QString();
    QTest::newRow("no plus after the name")
        << u"010203 张三"_s << u"01"_s << Kind::Incomplete << QString() << QString() << QString();
    QTest::newRow("no plus after the address")
        << u"010203 张三+127.0.0.2"_s << u"01"_s << Kind::Incomplete << QString() << QString()
        << QString();
}

void TestLoginMessage::parse()
{
    QFETCH(QString, message);
    QFETCH(QString, prefix);
    QFETCH(Kind, kind);
    const LoginParse parsed = parseLoginMessage(message, prefix);
    QCOMPARE(parsed.kind, kind);
    QFETCH(QString, examNumber);
    QCOMPARE(parsed.wholeMessage, kind == Kind::OtherSite && !examNumber.isEmpty());
    QCOMPARE(parsed.examNumber, examNumber);
    QTEST(parsed.name, "name");
    QTEST(parsed.address, "address");
}

void TestLoginMessage::senderAddress_data()
{
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the sender") << u"192.168.1.20"_s << u"192.168.1.20"_s << true;
    // A socket that serves IPv4 and IPv6 together reports an IPv4 peer in this form, so comparing
    // the two texts would turn the right sender away.
    QTest::newRow("the sender, IPv4-mapped")
        << u"192.168.1.20"_s << u"::ffff:192.168.1.20"_s << true;
    QTest::newRow("another machine") << u"192.168.1.21"_s << u"192.168.1.20"_s << false;
    // Loopback counts as a match only when both sides are loopback; here the peer is not.
    QTest::newRow("loopback named by another machine")
        << u"127.0.0.1"_s << u"192.168.1.20"_s << false;
    QTest::newRow("another machine named from loopback")
        << u"192.168.1.21"_s << u"127.0.0.1"_s << false;
    // Any two loopback addresses match, although the texts differ.
    QTest::newRow("another loopback address") << u"127.0.0.9"_s << u"127.0.0.2"_s << true;
    QTest::newRow("loopback from IPv4-mapped loopback")
        << u"127.0.0.9"_s << u"::ffff:127.0.0.1"_s << true;
    // The IPv6 loopback counts as well, though the claim is an IPv4 address.
    QTest::newRow("loopback from IPv6 loopback") << u"127.0.0.9"_s << u"::1"_s << true;
    // Text that is no address fails even when the peer is loopback.
    QTest::newRow("not an address") << u"ws01"_s << u"127.0.0.1"_s << false;
    QTest::newRow("empty") << QString() << u"127.0.0.1"_s << false;
}

void TestLoginMessage::senderAddress()
{
    QFETCH(QString, claimed);
    QFETCH(QString, peer);
    QTEST(addressMatchesSender(claimed, QHostAddress(peer)), "matches");
}

void TestLoginMessage::wholeCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("whole");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ASCII") << QByteArray("01") << 2;
    // The second byte has not arrived yet, so nothing can be decoded and the count is 0.
    QTest::newRow("lead byte alone") << QByteArray("\xbf") << 0;
    QTest::newRow("one character") << lab::toAnsi(u"考") << 2;
    // BF and BC form a pair and B3 waits for its partner, so 2 of the 3 bytes are whole.
    QTest::newRow("character, then a lead byte") << QByteArray("\xbf\xbc\xb3") << 2;
    QTest::newRow("ASCII, then a lead byte") << QByteArray("0\xbf") << 1;
    // The second byte of a character may lie in the lead byte range.
    QTest::newRow("trail byte in the lead range") << QByteArray("\xb3\xa1") << 2;
    // These two lie just outside the lead byte range and so do not wait for a second byte.
    QTest::newRow("0x80 and 0xff are single bytes") << QByteArray("\x80\xff") << 2;
    // Both ends of the lead range take a partner, here 0x40, which alone would be an ASCII
    // character. Bytes must therefore be paired from the front.
    QTest::newRow("0x81 and 0xfe lead") << QByteArray("\x81\x40\xfe\x40") << 4;
    QTest::newRow("0xfe alone at the end") << QByteArray("a\xfe") << 1;
}

void TestLoginMessage::wholeCharacters()
{
    QFETCH(QByteArray, bytes);
    QTEST(int(wholeCharacterBytes(bytes)), "whole");
}

void TestLoginMessage::loginLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("line");

    // The name is followed by 10 less twice its length in spaces, here 10 - 6 = 4, and the address
    // is filled to 18 characters, here with 3 spaces.
    QTest::newRow("three characters, 15-character address")
        << u"张三丰"_s << u"192.168.100.101"_s
        << u"010203    张三丰    192.168.100.101   08:30:05"_s;
    QTest::newRow("two characters")
        << u"张三"_s << u"10.0.0.1"_s << u"010203    张三      10.0.0.1          08:30:05"_s;
    // Five characters use up the 10 columns, so no space is left.
    QTest::newRow("five characters, directly followed by the address")
        << u"欧阳明月光"_s << u"10.0.0.1"_s << u"010203    欧阳明月光10.0.0.1          08:30:05"_s;
    // 10 - 12 is negative, and one space is kept instead. Latin letters count double as Chinese
    // ones do.
    QTest::newRow("six characters keep one space")
        << u"abcdef"_s << u"10.0.0.1"_s << u"010203    abcdef 10.0.0.1          08:30:05"_s;
    // Exactly 18 characters leave no gap before the time; one more, in the next row, brings back a
    // single space.
    QTest::newRow("18-character address") << u"张三"_s << u"123456789012345678"_s
                                          << u"010203    张三      12345678901234567808:30:05"_s;
    QTest::newRow("19-character address keeps one space")
        << u"张三"_s << u"1234567890123456789"_s
        << u"010203    张三      1234567890123456789 08:30:05"_s;
}

void TestLoginMessage::loginLine()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    // The qualified name is needed because the test method of the same name hides the function
    // here.
    QTEST(lab::server::loginLine(u"010203"_s, name, address, u"08:30:05"_s), "line");
}

void TestLoginMessage::anomalyLine()
{
    // Two spaces follow the time, none stands between number and name, and the line brings its own
    // CR LF.
    QCOMPARE(logLine(u"14:02:09"_s, u"010203"_s, u"张三"_s, AnomalySuffix),
             u"14:02:09  010203张三 网络故障，请重新登录\r\n"_s);
}

void TestLoginMessage::timeText()
{
    // Each part is filled to two digits.
    QCOMPARE(timeOfDayText(QTime(9, 5, 7)), u"09:05:07"_s);
    QCOMPARE(timeOfDayText(QTime(23, 59, 0)), u"23:59:00"_s);
}

void TestLoginMessage::sitePrefix_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << QByteArray("01\r\n") << u"01"_s;
    // Only the first line counts, and its spaces go before it is cut to two characters; cutting
    // first would leave nothing but spaces.
    QTest::newRow("spaces around") << QByteArray("   01  \r\n99\r\n") << u"01"_s;
    QTest::newRow("longer line cut") << QByteArray("0123") << u"01"_s;
    QTest::newRow("one character") << QByteArray(" 7 ") << u"7"_s;
    // A blank first line gives an empty prefix; the reader does not go on to the next line.
    QTest::newRow("only spaces") << QByteArray("    \r\n01") << QString();
    // The tab stays and takes one of the two places, so the 1 is cut off.
    QTest::newRow("tab not trimmed") << QByteArray("\t01") << u"\t0"_s;
    // The cut counts characters after decoding, not bytes: two characters here are four bytes.
    QTest::newRow("ANSI text") << lab::toAnsi(u"考场一") << u"考场"_s;
    // Saved by Notepad or on Linux.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "01\r\n")
                                     << u"01"_s;
    // There is no byte-order mark here, so the encoding has to be recognised from the bytes
    // themselves.
    QTest::newRow("UTF-8 text") << QByteArray("考场一\n") << u"考场"_s;
    QTest::newRow("LF line ends") << QByteArray("\n01\n") << QString();
}

void TestLoginMessage::sitePrefix()
{
    QFETCH(QByteArray, content);
    for (const QString &name : {u"server.ini"_s, u"Server.INI"_s}) {
        // A new directory for each spelling, so that the second pass cannot find the file of the
        // first.
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out the buffered bytes before the reader opens the file.
        file.close();
        // The console asks for server.ini; the file may come in any letter case.
        QTEST(readSitePrefix(dir.filePath(u"server.ini"_s)), "prefix");
    }
}

void TestLoginMessage::sitePrefixFailure_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<lab::ErrorKind>("kind");
    QTest::addColumn<QString>("spelt"); // the file's name on disk
    QTest::newRow("missing") << false << lab::ErrorKind::FileNotFound << u"server.ini"_s;
    QTest::newRow("empty") << true << lab::ErrorKind::InputPastEnd << u"server.ini"_s;
    QTest::newRow("empty, in capitals") << true << lab::ErrorKind::InputPastEnd << u"SERVER.INI"_s;
}

void TestLoginMessage::sitePrefixFailure()
{
    QFETCH(bool, create);
    QFETCH(lab::ErrorKind, kind);
    QFETCH(QString, spelt);
    QTemporaryDir dir;
    // The error has to name the file as it is spelt on disk, although the call below asks for the
    // lower case name.
    const QString path = dir.filePath(spelt);
    // Opening for writing creates the file with no content; it is closed at the end of the block.
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    try {
        readSitePrefix(dir.filePath(u"server.ini"_s));
        QFAIL("no failure");
    } catch (const lab::LabError &error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.item(), path);
    }
}

// Characters below 32 and 127 are control characters and are marked; everything else,
// space and Chinese text included, stays as it is.
void TestLoginMessage::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("marked");
    QTest::newRow("plain") << u"010203张三 127.0.0.2"_s << false << u"010203张三 127.0.0.2"_s;
    QTest::newRow("empty") << QString() << false << QString();
    // Each control character gets a mark of its own, so the length stays the same and the text can
    // no longer break a line.
    QTest::newRow("CR LF") << u"张三\r\n伪造"_s << true << u"张三□□伪造"_s;
    // A string of one zero character is not empty and is marked like the rest.
    QTest::newRow("zero") << QString(QChar(0)) << true << u"□"_s;
    // The boundary: 31 is marked, the space at 32 stays.
    QTest::newRow("31 and 32") << u"\x1f "_s << true << u"□ "_s;
    QTest::newRow("127") << u"a\x7f"_s << true << u"a□"_s;
    // Unicode also counts 0x80 as a control character, but here the range ends at 127.
    QTest::newRow("128 and above") << u"\x80\xa0～"_s << false << u"\x80\xa0～"_s;
}

void TestLoginMessage::controlCharacters()
{
    QFETCH(QString, text);
    QTEST(hasControlCharacter(text), "control");
    QTEST(markControlCharacters(text), "marked");
}

// No application object is created; none of these checks needs an event loop.
QTEST_APPLESS_MAIN(TestLoginMessage)
#include "tst_loginmessage.moc"
