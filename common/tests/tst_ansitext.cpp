/*
 * Holds the text helpers to known results: conversion between QString and the ANSI code page,
 * reading lines, trimming, cutting by characters, looking up a setting and recognising UTF-8.
 * Tests that have a function ending in _data run once for each row of its table, and QFETCH picks
 * the columns up by name and type. Expected bytes are mostly written out as GBK escapes, so a
 * converter is not measured only against itself. Tests that need files make their own temporary
 * folder, so rows and tests share no files and may run in any order.
 */
#include "AnsiText.h"
#include "LabError.h"
#include "Settings.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace lab;

class TestAnsiText : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip();
    void convertsAsTheCodePage_data();
    void convertsAsTheCodePage();
    void lineReader_data();
    void lineReader();
    void ansiLinesReadBack_data();
    void ansiLinesReadBack();
    void readerFailures();
    void trim_data();
    void trim();
    void cuts_data();
    void cuts();
    void settings();
    void settingFiles_data();
    void settingFiles();
    void utf8Texts_data();
    void utf8Texts();
};

void TestAnsiText::gbkRoundTrip()
{
    // Mixes one-byte and two-byte characters: 考号 is bf bc ba c5, the tab and the space stay single
    // bytes, … is a1 ad and the full-width space is a1 a1.
    const QString text = QStringLiteral("考号\t姓名 …　");
    const QByteArray bytes = toAnsi(text);
    QCOMPARE(bytes, QByteArray("\xbf\xbc\xba\xc5\t\xd0\xd5\xc3\xfb \xa1\xad\xa1\xa1"));
    QCOMPARE(fromAnsi(bytes), text);
    // A lead byte cut off at the end of a line shows as a replacement, it does not vanish
    // or leak into the next conversion.
    QCOMPARE(fromAnsi(QByteArray("a\xbf")), u"a\ufffd"_s);
    // Had the bf of the call before been kept, this bc would complete it to bf bc, which is 考,
    // instead of giving a replacement of its own.
    QCOMPARE(fromAnsi(QByteArray("\xbc")), u"\ufffd"_s);
    QCOMPARE(fromAnsi(QByteArray("b")), u"b"_s);
}

void TestAnsiText::convertsAsTheCodePage_data()
{
    QTest::addColumn<QString>("text");
    QString ascii;
    // Starts at 0, so the text holds a NUL and a conversion that stops at a terminator comes out
    // too short.
    for (char16_t c = 0; c < 0x80; ++c)
        ascii += QChar(c);
    QTest::newRow("every ASCII character") << ascii;
    QTest::newRow("a number cell") << u" 178.5 "_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("Chinese among ASCII") << u"010001孙磊\t1"_s;
    // U+0080 is the first character outside ASCII. A short way whose limit is off by one would
    // take it and differ from the converter.
    QTest::newRow("just past ASCII") << u"\u0080\u00ff"_s;
}

// Text that is all ASCII takes a short way past the converter; every text comes out as the
// converter makes it.
void TestAnsiText::convertsAsTheCodePage()
{
    QFETCH(QString, text);
#ifdef Q_OS_WIN
    // Stateless, so that a character cut off at the end of the input is settled within the call
    // and not held back for the next one.
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
#else
    // Outside Windows the system encoding is usually UTF-8, so the code page is asked for by name.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
#endif
    const QByteArray expected = encoder.encode(text);
    QCOMPARE(toAnsi(text), expected);
    // The x already in the array shows that appendAnsi adds behind what is there; the empty row
    // must leave just the x.
    QByteArray appended("x");
    appendAnsi(appended, text);
    QCOMPARE(appended, "x" + expected);
    QCOMPARE(fromAnsi(expected), decoder.decode(expected));
}

void TestAnsiText::lineReader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    // Not one empty line: atEnd must be true before the first read.
    QTest::newRow("empty file has no line") << QByteArray() << QStringList();
    QTest::newRow("CR LF ends a line") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("end of file ends the last line")
        << QByteArray("a\r\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone LF ends a line") << QByteArray("a\nb\n") << QStringList{u"a"_s, u"b"_s};
    // CR LF is taken as one end, so the LF left over closes an empty line: a, empty, b.
    QTest::newRow("LF after CR LF ends an empty line")
        << QByteArray("a\r\n\nb") << QStringList{u"a"_s, QString(), u"b"_s};
    // Only CR followed by LF is a pair. In the reverse order the LF ends a and the CR ends an
    // empty line.
    QTest::newRow("LF CR is two line ends")
        << QByteArray("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    // The second byte of a GBK character is 0x40 or above, so a CR or LF byte is never half of a
    // character and lines can be split before they are decoded.
    QTest::newRow("GBK lines ended by LF")
        << QByteArray("\xd5\xc5\xc8\xfd\nT\n") << QStringList{u"张三"_s, u"T"_s};
    QTest::newRow("empty lines count")
        << QByteArray("\r\n\r\nx\r\n") << QStringList{QString(), QString(), u"x"_s};
    QTest::newRow("GBK decoded per line")
        << QByteArray("\xd5\xc5\xc8\xfd\r\nT") << QStringList{u"张三"_s, u"T"_s};
    QTest::newRow("tabs and spaces kept") << QByteArray(" a\t \r\n") << QStringList{u" a\t "_s};
}

void TestAnsiText::lineReader()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing writes out what QFile still buffers; a reader opened earlier could find the file
    // empty.
    f.close();
    AnsiLineReader reader(path);
    QStringList got;
    while (!reader.atEnd())
        got.append(reader.readLine());
    QCOMPARE(got, lines);
    try {
        // The error must carry the path as it was given to the constructor. QFAIL returns from the
        // test, so a read that succeeds never gets as far as passing.
        reader.readLine();
        QFAIL("read past the end");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::InputPastEnd);
        QCOMPARE(e.item(), path);
    }
}

void TestAnsiText::ansiLinesReadBack_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");
    // An empty list gives no bytes at all, not a single CR LF.
    QTest::newRow("no line") << QStringList() << QByteArray();
    QTest::newRow("GBK line") << QStringList{u"张三\t1"_s} << QByteArray("\xd5\xc5\xc8\xfd\t1\r\n");
    // Three lines give three line ends. The last empty line survives the way back because it has
    // an end of its own.
    QTest::newRow("empty lines kept")
        << QStringList{QString(), u"x"_s, QString()} << QByteArray("\r\nx\r\n\r\n");
    // The byte literal is in two pieces because b is a hex digit: in one piece the escape would
    // run on as \xa1b.
    QTest::newRow("spaces and full-width space kept") << QStringList{u" a　b "_s}
                                                      << QByteArray(" a\xa1\xa1"
                                                                    "b \r\n");
}

// The sample files are written as the staff save them: GBK, CR LF after every line; the line
// reader gives back the same lines.
void TestAnsiText::ansiLinesReadBack()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ansiLines(lines), bytes);
    // This constructor takes the bytes themselves; no file named t.txt is written here.
    AnsiLineReader reader(u"t.txt"_s, bytes);
    QStringList got;
    while (!reader.atEnd())
        got.append(reader.readLine());
    QCOMPARE(got, lines);
}

void TestAnsiText::readerFailures()
{
    QTemporaryDir dir;
    // Turns the constructor's exception into a value to compare. Nothing is read from the reader,
    // so each failure has to show on opening. None of the calls below expects Overflow, so a
    // missing exception fails the comparison.
    const auto kindOf = [](const QString &path) {
        try {
            AnsiLineReader reader(path);
        } catch (const LabError &e) {
            return e.kind();
        }
        return ErrorKind::Overflow; // not thrown at all
    };
    // POSIX reports a missing file and a missing folder with the same error code, ENOENT, yet
    // callers get two different kinds.
    QCOMPARE(kindOf(dir.filePath(QStringLiteral("missing.txt"))), ErrorKind::FileNotFound);
    QCOMPARE(kindOf(dir.filePath(QStringLiteral("nofolder/x.txt"))), ErrorKind::PathNotFound);
    QCOMPARE(kindOf(dir.path()), ErrorKind::PathFileAccess);
    // A pipe or a device under the name is refused at once, never waited on or read forever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.txt"));
    // The owner may read and write the pipe, so a refusal comes from what it is and not from its
    // permissions. A plain open for reading would block until somebody opened the other end to
    // write.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(kindOf(pipe), ErrorKind::OpenFailed);
    QCOMPARE(kindOf(QStringLiteral("/dev/zero")), ErrorKind::OpenFailed);
}

void TestAnsiText::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("spaces both ends") << u"  ab c  "_s << u"ab c"_s;
    // The tab is the outermost character on both sides, so it also shields the spaces behind it.
    QTest::newRow("tabs stay") << u"\t ab \t"_s << u"\t ab \t"_s;
    QTest::newRow("full-width space stays") << u"　a　"_s << u"　a　"_s;
    QTest::newRow("only spaces") << u"   "_s << QString();
}

void TestAnsiText::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trimSpaces(text), trimmed);
}

void TestAnsiText::cuts_data()
{
    // Counts are in characters, not in the 16-bit units that QString::size reports.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("mid");
    QTest::addColumn<int>("characters");
    QTest::newRow("Chinese characters count one each")
        << u"010101张三"_s << 6 << u"010101"_s << u"张三"_s << 8;
    // A count beyond the length is no error: the left part is the whole text and the rest is
    // empty.
    QTest::newRow("past the end is shortened") << u"abc"_s << 9 << u"abc"_s << QString() << 3;
    QTest::newRow("nothing cut") << u"abc"_s << 0 << QString() << u"abc"_s << 3;
    // 😀 takes two units, so the text has 5 units but 4 characters, and cutting after 3 characters
    // means cutting after 4 units. A cut by units would split the pair.
    QTest::newRow("a character beyond the basic plane counts once")
        << u"01😀x"_s << 3 << u"01😀"_s << u"x"_s << 4;
    // 0xDC81 is the second half of a pair without a first half; it must be neither dropped nor
    // joined to its neighbour.
    QTest::newRow("a lone surrogate counts as one")
        << u"0"_s + QChar(0xDC81) + u"x"_s << 2 << u"0"_s + QChar(0xDC81) << u"x"_s << 3;
}

void TestAnsiText::cuts()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, left);
    QFETCH(QString, mid);
    QFETCH(int, characters);
    QCOMPARE(leftCharacters(text, count), left);
    QCOMPARE(midCharacters(text, count), mid);
    // Both functions have to cut at the same place, or a character would be lost or doubled here.
    QCOMPARE(leftCharacters(text, count) + midCharacters(text, count), text);
    QCOMPARE(characterCount(text), qsizetype(characters));
}

void TestAnsiText::settings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    // A file that does not exist reads as a setting that is not given; nothing is thrown.
    QCOMPARE(readSetting(path, u"Key"_s), std::nullopt);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three rules in one file: KeyX must not match Key, the spaces around the value go, and the
    // first of two Key lines wins.
    f.write("KeyX=no\r\nKey= \xd3\xf2 \r\nKey=second\r\n");
    f.close();
    QCOMPARE(readSetting(path, u"Key"_s), std::optional<QString>(u"域"_s));
    QCOMPARE(readSetting(path, u"Other"_s), std::nullopt);
    // Saved with bare line feeds, as editors on Linux do.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The section header is passed over and does not hide the key below it.
    f.write("[check]\nKeyX=no\nKey=school.cn\n");
    f.close();
    QCOMPARE(readSetting(path, u"Key"_s), std::optional<QString>(u"school.cn"_s));
}

void TestAnsiText::settingFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("GBK") << u"x.ini"_s << QByteArray("Key=\xd3\xf2\r\n") << u"域"_s;
    // If the mark stayed in the text it would become part of the first key, and Key would not be
    // found.
    QTest::newRow("byte-order mark before the first key") << u"x.ini"_s << bom + "Key=exam.lab\r\n"
                                                          << u"exam.lab"_s;
    QTest::newRow("UTF-8 with a byte-order mark") << u"x.ini"_s << bom + "Key=域\r\n" << u"域"_s;
    QTest::newRow("UTF-8 without one") << u"x.ini"_s << QByteArray("Key=域名\n") << u"域名"_s;
    // Two GBK characters that happen to form valid two-byte UTF-8 stay GBK.
    QTest::newRow("short GBK that is valid UTF-8")
        << u"x.ini"_s << QByteArray("Key=\xd6\xa3\xd0\xbb\r\n") << u"郑谢"_s;
    // The test asks for x.ini in every row, so on a file system that tells letter case apart the
    // file has to be found by a search that ignores it.
    QTest::newRow("name in capitals") << u"X.INI"_s << QByteArray("Key=v\r\n") << u"v"_s;
}

// Setting files as a person saves them on Windows or Linux.
void TestAnsiText::settingFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    QTemporaryDir dir;
    QFile f(dir.filePath(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QCOMPARE(readSetting(dir.filePath(u"x.ini"_s), u"Key"_s), std::optional<QString>(value));
}

void TestAnsiText::utf8Texts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    // ASCII bytes are the same in both encodings, so nothing speaks for UTF-8 and the answer is
    // false.
    QTest::newRow("ASCII") << QByteArray("010101\tLi\r\n") << false;
    // The literal is split after the mark because the 0 that follows would be read as part of the
    // escape \xBF.
    QTest::newRow("byte-order mark, ASCII") << QByteArray("\xEF\xBB\xBF"
                                                          "010101\r\n")
                                            << true;
    QTest::newRow("UTF-8 Chinese") << QByteArray("010101\t张三\r\n") << true;
    QTest::newRow("UTF-8, one short name") << QByteArray("010101\t张\n") << true;
    QTest::newRow("GBK roster") << toAnsi(u"010101\t张三\r\n010102\t李四\r\n"_s) << false;
    // 李 is c0 ee in GBK, and c0 never occurs in valid UTF-8.
    QTest::newRow("GBK, one short name") << toAnsi(u"010101\t李\r\n"_s) << false;
    // 郑谢 in GBK is valid UTF-8 of two two-byte characters; no Chinese text is.
    QTest::newRow("GBK that is valid two-byte UTF-8") << toAnsi(u"010101\t郑谢\r\n"_s) << false;
    // 张 is e5 bc a0. With its last byte missing the text is not valid UTF-8, so it is not taken
    // for it.
    QTest::newRow("UTF-8 cut in a character") << QByteArray("010101\t\xe5\xbc") << false;
}

void TestAnsiText::utf8Texts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(looksUtf8(bytes), utf8);
}

// Runs the tests without an application object. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestAnsiText)
#include "tst_ansitext.moc"
