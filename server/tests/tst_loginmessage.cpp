// The login message grammar, the list and log line layout, and the SitePrefix of server.ini.
#include "AnsiText.h"
#include "LabError.h"
#include "LoginMessage.h"
#include "ServerConstants.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lab::server;
using Kind = LoginParse::Kind;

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

    QTest::newRow("whole") << u"010203 张三+127.0.0.2+"_qs << u"01"_qs << Kind::Complete
                           << u"010203"_qs << u"张三"_qs << u"127.0.0.2"_qs;
    QTest::newRow("any seventh character")
        << u"010203X李四+10.0.0.1+"_qs << u"01"_qs << Kind::Complete << u"010203"_qs << u"李四"_qs
        << u"10.0.0.1"_qs;
    QTest::newRow("plus as seventh character")
        << u"010203+ab+1.2.3.4+"_qs << u"01"_qs << Kind::Complete << u"010203"_qs << u"ab"_qs
        << u"1.2.3.4"_qs;
    QTest::newRow("after the second plus ignored")
        << u"010203 王五+1.2.3.4+x+y\r\n"_qs << u"01"_qs << Kind::Complete << u"010203"_qs
        << u"王五"_qs << u"1.2.3.4"_qs;
    QTest::newRow("empty name") << u"010203 +1.2.3.4+"_qs << u"01"_qs << Kind::Complete
                                << u"010203"_qs << QString() << u"1.2.3.4"_qs;
    QTest::newRow("other site") << u"020203 张三+1.2.3.4+"_qs << u"01"_qs << Kind::OtherSite
                                << QString() << QString() << QString();
    QTest::newRow("prefix case differs") << u"ab0203 x+1.2.3.4+"_qs << u"AB"_qs << Kind::OtherSite
                                         << QString() << QString() << QString();
    QTest::newRow("empty prefix") << u"010203 x+1.2.3.4+"_qs << QString() << Kind::OtherSite
                                  << QString() << QString() << QString();
    QTest::newRow("start of the prefix")
        << u"0"_qs << u"01"_qs << Kind::Incomplete << QString() << QString() << QString();
    QTest::newRow("one character, not the prefix")
        << u"1"_qs << u"01"_qs << Kind::OtherSite << QString() << QString() << QString();
    QTest::newRow("six characters")
        << u"010203"_qs << u"01"_qs << Kind::Incomplete << QString() << QString() << QString();
    QTest::newRow("no plus after the name")
        << u"010203 张三"_qs << u"01"_qs << Kind::Incomplete << QString() << QString() << QString();
    QTest::newRow("no plus after the address")
        << u"010203 张三+127.0.0.2"_qs << u"01"_qs << Kind::Incomplete << QString() << QString()
        << QString();
}

void TestLoginMessage::parse()
{
    QFETCH(QString, message);
    QFETCH(QString, prefix);
    QFETCH(Kind, kind);
    const LoginParse parsed = parseLoginMessage(message, prefix);
    QCOMPARE(parsed.kind, kind);
    if (kind != Kind::Complete)
        return;
    QTEST(parsed.examNumber, "examNumber");
    QTEST(parsed.name, "name");
    QTEST(parsed.address, "address");
}

void TestLoginMessage::senderAddress_data()
{
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the sender") << u"192.168.1.20"_qs << u"192.168.1.20"_qs << true;
    QTest::newRow("the sender, IPv4-mapped")
        << u"192.168.1.20"_qs << u"::ffff:192.168.1.20"_qs << true;
    QTest::newRow("another machine") << u"192.168.1.21"_qs << u"192.168.1.20"_qs << false;
    QTest::newRow("loopback named by another machine")
        << u"127.0.0.1"_qs << u"192.168.1.20"_qs << false;
    QTest::newRow("another machine named from loopback")
        << u"192.168.1.21"_qs << u"127.0.0.1"_qs << false;
    QTest::newRow("another loopback address") << u"127.0.0.9"_qs << u"127.0.0.2"_qs << true;
    QTest::newRow("loopback from IPv4-mapped loopback")
        << u"127.0.0.9"_qs << u"::ffff:127.0.0.1"_qs << true;
    QTest::newRow("loopback from IPv6 loopback") << u"127.0.0.9"_qs << u"::1"_qs << true;
    QTest::newRow("not an address") << u"ws01"_qs << u"127.0.0.1"_qs << false;
    QTest::newRow("empty") << QString() << u"127.0.0.1"_qs << false;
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
    QTest::newRow("lead byte alone") << QByteArray("\xbf") << 0;
    QTest::newRow("one character") << lab::toAnsi(u"考") << 2;
    QTest::newRow("character, then a lead byte") << QByteArray("\xbf\xbc\xb3") << 2;
    QTest::newRow("ASCII, then a lead byte") << QByteArray("0\xbf") << 1;
    // The second byte of a character may lie in the lead byte range.
    QTest::newRow("trail byte in the lead range") << QByteArray("\xb3\xa1") << 2;
    QTest::newRow("0x80 and 0xff are single bytes") << QByteArray("\x80\xff") << 2;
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

    QTest::newRow("three characters, 15-character address")
        << u"张三丰"_qs << u"192.168.100.101"_qs
        << u"010203    张三丰    192.168.100.101   08:30:05"_qs;
    QTest::newRow("two characters")
        << u"张三"_qs << u"10.0.0.1"_qs << u"010203    张三      10.0.0.1          08:30:05"_qs;
    QTest::newRow("five characters, directly followed by the address")
        << u"欧阳明月光"_qs << u"10.0.0.1"_qs
        << u"010203    欧阳明月光10.0.0.1          08:30:05"_qs;
    QTest::newRow("six characters keep one space")
        << u"abcdef"_qs << u"10.0.0.1"_qs << u"010203    abcdef 10.0.0.1          08:30:05"_qs;
    QTest::newRow("18-character address") << u"张三"_qs << u"123456789012345678"_qs
                                          << u"010203    张三      12345678901234567808:30:05"_qs;
    QTest::newRow("19-character address keeps one space")
        << u"张三"_qs << u"1234567890123456789"_qs
        << u"010203    张三      1234567890123456789 08:30:05"_qs;
}

void TestLoginMessage::loginLine()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QTEST(lab::server::loginLine(u"010203"_qs, name, address, u"08:30:05"_qs), "line");
}

void TestLoginMessage::anomalyLine()
{
    QCOMPARE(logLine(u"14:02:09"_qs, u"010203"_qs, u"张三"_qs, AnomalySuffix),
             u"14:02:09  010203张三 网络故障，请重新登录\r\n"_qs);
}

void TestLoginMessage::timeText()
{
    QCOMPARE(timeOfDayText(QTime(9, 5, 7)), u"09:05:07"_qs);
    QCOMPARE(timeOfDayText(QTime(23, 59, 0)), u"23:59:00"_qs);
}

void TestLoginMessage::sitePrefix_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << QByteArray("01\r\n") << u"01"_qs;
    QTest::newRow("spaces around") << QByteArray("   01  \r\n99\r\n") << u"01"_qs;
    QTest::newRow("longer line cut") << QByteArray("0123") << u"01"_qs;
    QTest::newRow("one character") << QByteArray(" 7 ") << u"7"_qs;
    QTest::newRow("only spaces") << QByteArray("    \r\n01") << QString();
    QTest::newRow("tab not trimmed") << QByteArray("\t01") << u"\t0"_qs;
    QTest::newRow("ANSI text") << lab::toAnsi(u"考场一") << u"考场"_qs;
    // Saved by Notepad or on Linux.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "01\r\n") << u"01"_qs;
    QTest::newRow("UTF-8 text") << QByteArray("考场一\n") << u"考场"_qs;
    QTest::newRow("LF line ends") << QByteArray("\n01\n") << QString();
}

void TestLoginMessage::sitePrefix()
{
    QFETCH(QByteArray, content);
    for (const QString &name : {u"server.ini"_qs, u"Server.INI"_qs}) {
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The console asks for server.ini; the file may come in any letter case.
        QTEST(readSitePrefix(dir.filePath(u"server.ini"_qs)), "prefix");
    }
}

void TestLoginMessage::sitePrefixFailure_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<lab::ErrorKind>("kind");
    QTest::addColumn<QString>("spelt"); // the file's name on disk
    QTest::newRow("missing") << false << lab::ErrorKind::FileNotFound << u"server.ini"_qs;
    QTest::newRow("empty") << true << lab::ErrorKind::InputPastEnd << u"server.ini"_qs;
    QTest::newRow("empty, in capitals") << true << lab::ErrorKind::InputPastEnd << u"SERVER.INI"_qs;
}

void TestLoginMessage::sitePrefixFailure()
{
    QFETCH(bool, create);
    QFETCH(lab::ErrorKind, kind);
    QFETCH(QString, spelt);
    QTemporaryDir dir;
    const QString path = dir.filePath(spelt);
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    try {
        readSitePrefix(dir.filePath(u"server.ini"_qs));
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
    QTest::newRow("plain") << u"010203张三 127.0.0.2"_qs << false << u"010203张三 127.0.0.2"_qs;
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("CR LF") << u"张三\r\n伪造"_qs << true << u"张三□□伪造"_qs;
    QTest::newRow("zero") << QString(QChar(0)) << true << u"□"_qs;
    QTest::newRow("31 and 32") << u"\x1f "_qs << true << u"□ "_qs;
    QTest::newRow("127") << u"a\x7f"_qs << true << u"a□"_qs;
    QTest::newRow("128 and above") << u"\x80\xa0～"_qs << false << u"\x80\xa0～"_qs;
}

void TestLoginMessage::controlCharacters()
{
    QFETCH(QString, text);
    QTEST(hasControlCharacter(text), "control");
    QTEST(markControlCharacters(text), "marked");
}

QTEST_APPLESS_MAIN(TestLoginMessage)
#include "tst_loginmessage.moc"
