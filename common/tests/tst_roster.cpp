/*
 * Feeds byte strings to parseRoster and compares the lines that come back with a one-string
 * rendering of them. Qt Test calls lines once for each row that lines_data adds, so a new input
 * case needs a new row and no new code. missingFile goes through readRoster instead and checks the
 * LabError that comes out.
 */
#include "AnsiText.h"
#include "LabError.h"
#include "Roster.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab;

class TestRoster : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void missingFile();
};

// Each row: the file's bytes, whether it reads as UTF-8, and its lines as
// "number|hasTab|examNumber|name" joined by "/".
void TestRoster::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab, CR LF") << QByteArray("010101\tA\r\n010102\tB\r\n") << false
                                << u"1|1|010101|A/2|1|010102|B"_s;
    // A line without a tab keeps its place and number, but its text is not taken as an exam
    // number: both fields stay empty.
    QTest::newRow("no tab") << QByteArray("010101 A\r\n") << false << u"1|0||"_s;
    QTest::newRow("spaces around the line, before the tab and around the name")
        << QByteArray("  010101 \t  A B  \r\n") << false << u"1|1|010101|A B"_s;
    QTest::newRow("third cell not used")
        << QByteArray("010101\tA\t1999\r\n") << false << u"1|1|010101|A"_s;
    QTest::newRow("empty name") << QByteArray("010101\t\r\n") << false << u"1|1|010101|"_s;
    QTest::newRow("blank and empty lines") << QByteArray("010101\tA\r\n   \r\n\r\n010102\tB")
                                           << false << u"1|1|010101|A/2|0||/3|0||/4|1|010102|B"_s;
    QTest::newRow("lone LF and lone CR") << QByteArray("010101\tA\n010102\tB\r010103\tC") << false
                                         << u"1|1|010101|A/2|1|010102|B/3|1|010103|C"_s;
    QTest::newRow("GBK name") << QByteArray("010101\t\xd5\xc5\xc8\xfd\r\n") << false
                              << u"1|1|010101|张三"_s;
    QTest::newRow("UTF-8 name") << QByteArray("010101\t\xe5\xbc\xa0\xe4\xb8\x89\r\n") << true
                                << u"1|1|010101|张三"_s;
    // The literal is split because a hex escape takes every hex digit after it: "\xbf010101" would
    // be read as one oversized escape.
    QTest::newRow("UTF-8 BOM, ASCII only") << QByteArray("\xef\xbb\xbf"
                                                         "010101\tA\r\n")
                                           << true << u"1|1|010101|A"_s;
    QTest::newRow("empty file") << QByteArray() << false << QString();
}

void TestRoster::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(QString, expected);
    const Roster roster = parseRoster(bytes, u"ks.txt"_s);
    QCOMPARE(roster.utf8, utf8);
    QStringList shown;
    // Both strings go into one arg() call, so a "%1" inside an exam number or a name would not be
    // replaced in turn.
    for (const RosterLine &line : roster.lines)
        shown.append(u"%1|%2|%3|%4"_s.arg(line.lineNumber)
                         .arg(int(line.hasTab))
                         .arg(line.examNumber, line.name));
    QCOMPARE(shown.join(u'/'), expected);
    // examinees() must hold one entry for each line with a tab, even where the name is empty; the
    // row with blank lines gives 4 lines but 2 examinees.
    qsizetype named = 0;
    for (const RosterLine &line : roster.lines)
        named += line.hasTab ? 1 : 0;
    QCOMPARE(roster.examinees().size(), named);
}

void TestRoster::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ks.txt"_s);
    try {
        readRoster(path);
        QFAIL("a missing roster was read");
    } catch (const LabError &error) {
        QCOMPARE(error.kind(), ErrorKind::FileNotFound);
        QCOMPARE(error.item(), path);
    }
}

QTEST_APPLESS_MAIN(TestRoster)
#include "tst_roster.moc"
