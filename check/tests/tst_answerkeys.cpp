/*
 * Checks how numbers are read from answer key text, how they are rounded to whole numbers, and how
 * answer1.db and answer2.db become the true/false and choice keys. The functions ending in _data
 * fill tables, and the slot of the same name without that ending runs once per row. Expected
 * failures are table values too: failureOf turns a thrown LabError into its kind, or NoFailure, so
 * a single comparison covers success and failure. The loading tests write their key files into a
 * fresh temporary folder, so rows share no state.
 */
#include "AnswerKeys.h"
#include "GradeText.h"
#include "TestSupport.h"

#include "FileSystem.h"

#include <QTemporaryDir>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

// Qt Test finds the table of a slot by its name plus "_data", so the two must be renamed together.
class TestAnswerKeys : public QObject
{
    Q_OBJECT
private slots:
    void leadingNumber_data();
    void leadingNumber();
    void leadingNumberBeyondDouble_data();
    void leadingNumberBeyondDouble();
    void wholeNumbers_data();
    void wholeNumbers();
    void loadAnswerKeys_data();
    void loadAnswerKeys();
    void missingKeyFile_data();
    void missingKeyFile();
};

void TestAnswerKeys::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("digits") << QStringLiteral("12") << 12.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("letter first") << QStringLiteral("A12") << 0.0;
    // Spaces are skipped even between digits, so " 1 2 3x" reads as 123 and the x ends the number.
    QTest::newRow("spaces inside") << QStringLiteral(" 1 2 3x") << 123.0;
    QTest::newRow("tab and line feed") << QStringLiteral("\t4\n2") << 42.0;
    // Tab and line feed are skipped like spaces, but a carriage return ends the number: "4\r2"
    // gives 4, not 42.
    QTest::newRow("carriage return stops") << QStringLiteral("4\r2") << 4.0;
    QTest::newRow("sign and spaces") << QStringLiteral("- 5") << -5.0;
    QTest::newRow("plus") << QStringLiteral("+7") << 7.0;
    QTest::newRow("second sign stops") << QStringLiteral("5-3") << 5.0;
    // A sign counts only in front of the number. Here the second sign comes before any digit,
    // which leaves nothing to read and gives 0 instead of a failure.
    QTest::newRow("two signs") << QStringLiteral("--5") << 0.0;
    QTest::newRow("fraction") << QStringLiteral("12.5 字") << 12.5;
    QTest::newRow("second point stops") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("point first") << QStringLiteral(".5") << 0.5;
    QTest::newRow("exponent") << QStringLiteral("-3.5e2x") << -350.0;
    // D marks an exponent just as E does: 2D1 is 2 times 10, so 20.
    QTest::newRow("exponent D") << QStringLiteral("2D1") << 20.0;
    QTest::newRow("exponent signed") << QStringLiteral("1E-2") << 0.01;
    // An exponent without digits is dropped and the 1 before it is kept.
    QTest::newRow("exponent without digits") << QStringLiteral("1e+") << 1.0;
    // The full-width digit does not count as a digit, so reading stops before the 2 is reached.
    QTest::newRow("full-width digit") << QStringLiteral("１2") << 0.0;
}

void TestAnswerKeys::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, so values such as 0.01 need not match to
    // the last bit.
    QCOMPARE(LeadingNumber(text), value);
}

void TestAnswerKeys::leadingNumberBeyondDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("overflow");
    // 400 places go past both ends of a double, whose range is roughly 1e-324 to 1e308, by digits
    // alone and without an exponent.
    const QString zeros(400, QLatin1Char('0'));
    QTest::newRow("too large") << QStringLiteral("1e400") << true;
    QTest::newRow("too large by its digits") << QStringLiteral("1") + zeros << true;
    QTest::newRow("too small by its exponent") << QStringLiteral("1e-400") << false;
    QTest::newRow("too small by its digits")
        << QStringLiteral("0.") + zeros + QStringLiteral("1") << false;
    // Digits and exponent count together: 1e400 with e-5 is 1e395, still too large. In the next
    // row 1e-401 with e5 is 1e-396, still too small.
    QTest::newRow("too large despite a negative exponent")
        << QStringLiteral("1") + zeros + QStringLiteral("e-5") << true;
    QTest::newRow("too small despite a positive exponent")
        << QStringLiteral("-0.") + zeros + QStringLiteral("1e5") << false;
}

void TestAnswerKeys::leadingNumberBeyondDouble()
{
    QFETCH(QString, text);
    QFETCH(bool, overflow);
    // Starts at a value no row expects, so the later comparison with 0 proves that LeadingNumber
    // returned it.
    double value = -1.0;
    QCOMPARE(failureOf([&] { value = LeadingNumber(text, QStringLiteral("here")); }),
             overflow ? int(ErrorKind::Overflow) : NoFailure);
    // Too small a number becomes 0 without a failure. The tolerance of QCOMPARE is relative, so
    // nothing but zero passes here; a negative zero from the "-0." row compares equal.
    if (!overflow)
        QCOMPARE(value, 0.0);
}

void TestAnswerKeys::wholeNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<bool>("overflow");
    // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4 and -2.5 to -2.
    QTest::newRow("half down to even") << 2.5 << 16 << qint64(2) << false;
    QTest::newRow("half up to even") << 3.5 << 16 << qint64(4) << false;
    QTest::newRow("negative half") << -2.5 << 16 << qint64(-2) << false;
    QTest::newRow("below half") << 7.49 << 16 << qint64(7) << false;
    QTest::newRow("16-bit top") << 32767.4 << 16 << qint64(32767) << false;
    // The range applies to the rounded value. 32767.4 rounds to 32767 and fits, 32767.5 goes to
    // the even 32768 and overflows, while -32768.5 goes to the even -32768 and still fits.
    QTest::newRow("16-bit rounds over") << 32767.5 << 16 << qint64(0) << true;
    QTest::newRow("16-bit bottom") << -32768.5 << 16 << qint64(-32768) << false;
    QTest::newRow("16-bit far") << 40000.0 << 16 << qint64(0) << true;
    QTest::newRow("32-bit fits") << 40000.0 << 32 << qint64(40000) << false;
    QTest::newRow("32-bit over") << 2147483647.5 << 32 << qint64(0) << true;
}

void TestAnswerKeys::wholeNumbers()
{
    QFETCH(double, value);
    QFETCH(int, bits);
    QFETCH(qint64, whole);
    QFETCH(bool, overflow);
    qint64 got = 0;
    // The bits column picks the function; got is 64 bits wide so that it holds the result of
    // either. In rows that overflow, whole is a filler and is not compared.
    const int failure =
        failureOf([&] { got = bits == 16 ? toWhole16(value, {}) : toWhole32(value, {}); });
    QCOMPARE(failure, overflow ? int(ErrorKind::Overflow) : NoFailure);
    if (!overflow)
        QCOMPARE(got, whole);
}

void TestAnswerKeys::loadAnswerKeys_data()
{
    QTest::addColumn<QString>("trueFalse");
    QTest::addColumn<QString>("choice");
    // "T set question key" or "C set question key"; every other place must stay empty.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("failure");
    // The file and line the failure names.
    QTest::addColumn<QString>("where");

    // A separator line starts the next set, so an entry needs at least one before it.
    const QString sep = QStringLiteral("-----\r\n");
    QTest::newRow("empty files") << QString() << QString() << QStringList() << NoFailure
                                 << QString();
    // Spaces around a line are ignored and a small f counts as F. Dashes followed by text still
    // separate, which puts question 100 into set 2. "1000." and the bare 99 are passed over
    // without a failure, unlike "201." below.
    QTest::newRow("true/false entries")
        << sep + QStringLiteral("1. 题目 T\r\n  2.题目 f   \r\n12. x F\r\n---------- 第二套\r\n"
                                "100. q T\r\n1000. q F\r\n99\r\n")
        << QString()
        << QStringList{QStringLiteral("T 1 1 T"), QStringLiteral("T 1 2 F"),
                       QStringLiteral("T 1 12 F"), QStringLiteral("T 2 100 T")}
        << NoFailure << QString();
    QTest::newRow("later entry replaces")
        << sep + QStringLiteral("3. a T\r\n3. a F\r\n") << QString()
        << QStringList{QStringLiteral("T 1 3 F")} << NoFailure << QString();
    // Four separators in all: a fourth does no harm until an entry follows it, as the row "entry
    // after a fourth separator" shows.
    QTest::newRow("trailing separator")
        << sep + QStringLiteral("3. a T\r\n") + sep + sep + sep << QString()
        << QStringList{QStringLiteral("T 1 3 T")} << NoFailure << QString();
    QTest::newRow("number rounds half to even")
        << sep + QStringLiteral("2.5.x T\r\n") << QString()
        << QStringList{QStringLiteral("T 1 2 T")} << NoFailure << QString();
    QTest::newRow("entry before a separator")
        << QStringLiteral("1. a T\r\n") << QString() << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer1.db, line 1");
    QTest::newRow("entry after a fourth separator")
        << sep + sep + sep + sep + QStringLiteral("1. a T\r\n") << QString() << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer1.db, line 5");
    QTest::newRow("option line in answer1")
        << sep + QStringLiteral("A. 选项 T\r\n") << QString() << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer1.db, line 2");
    QTest::newRow("dot at the start")
        << sep + QStringLiteral(".题 T\r\n") << QString() << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer1.db, line 2");
    QTest::newRow("question 201") << sep + QStringLiteral("201. a T\r\n") << QString()
                                  << QStringList() << int(ErrorKind::SubscriptOutOfRange)
                                  << QStringLiteral("answer1.db, line 2");
    // Reported as Overflow, not as a subscript, because the number fails to fit 32 bits before it
    // can be checked against the 200 questions.
    QTest::newRow("true/false beyond 32 bits")
        << sep + QStringLiteral("9e9. a T\r\n") << QString() << QStringList()
        << int(ErrorKind::Overflow) << QStringLiteral("answer1.db, line 2");
    // The first KEY has no number line before it and goes to question 1. "KEY =D" is no key line,
    // so question 3 keeps C. An empty "KEY=" stores the "=" itself. The question number survives a
    // separator: the A after the second one lands in set 2, question 4. For question 5 the later B
    // replaces D.
    QTest::newRow("choice entries")
        << QString()
        << sep +
               QStringLiteral("KEY=b\r\n3. 题\r\nA. 甲\r\nB. 乙\r\nkey=c\r\nKEY =D\r\n"
                              "4. 题\r\nKEY=\r\n") +
               sep + QStringLiteral("KEY=A\r\n5. x\r\nKEY=D  \r\nKEY=B\r\n")
        << QStringList{QStringLiteral("C 1 1 B"), QStringLiteral("C 1 3 C"),
                       QStringLiteral("C 1 4 ="), QStringLiteral("C 2 4 A"),
                       QStringLiteral("C 2 5 B")}
        << NoFailure << QString();
    // "4." alone is not taken as a number line, so the key after it still belongs to question 3.
    QTest::newRow("choice number line too short to count")
        << QString() << sep + QStringLiteral("3. x\r\n4.\r\nKEY=A\r\n")
        << QStringList{QStringLiteral("C 1 3 A")} << NoFailure << QString();
    // Choice numbers must fit 16 bits: 4e4 is 40000, above 32767, though it would fit the 32 bits
    // allowed in answer1.db.
    QTest::newRow("choice number line beyond 16 bits")
        << QString() << sep + QStringLiteral("4e4.\r\n") << QStringList()
        << int(ErrorKind::Overflow) << QStringLiteral("answer2.db, line 2");
    QTest::newRow("choice number line beyond 16 bits without key")
        << QString() << sep + QStringLiteral("300.\r\n") << QStringList() << NoFailure << QString();
    QTest::newRow("choice key at question 300")
        << QString() << sep + QStringLiteral("300.\r\nKEY=A\r\n") << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer2.db, line 3");
    QTest::newRow("choice key before a separator")
        << QString() << QStringLiteral("KEY=A\r\n") << QStringList()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("answer2.db, line 1");
}

void TestAnswerKeys::loadAnswerKeys()
{
    QFETCH(QString, trueFalse);
    QFETCH(QString, choice);
    QFETCH(QStringList, expected);
    QFETCH(int, failure);
    QFETCH(QString, where);

    QTemporaryDir dir;
    // Both files are written even when their text is empty, because a missing file is a failure of
    // its own.
    labtest::writeFile(joinPath(dir.path(), QStringLiteral("answer1.db")), gbk(trueFalse));
    labtest::writeFile(joinPath(dir.path(), QStringLiteral("answer2.db")), gbk(choice));

    AnswerKeys keys;
    QString item;
    QCOMPARE(failureOf([&] { keys = LoadAnswerKeys(dir.path()); }, &item), failure);
    if (failure != NoFailure) {
        // The table cannot know the temporary folder, so just the end of the item, file name and
        // line, is compared.
        QVERIFY2(item.endsWith(where), qPrintable(item));
        return;
    }
    // Together the two checks prove an exact match: each key found must be expected, and since no
    // place can be found twice, equal counts mean that none is missing.
    int found = 0;
    for (int set = 1; set <= 3; ++set) {
        for (int q = 1; q <= 200; ++q) {
            for (const QString &kind : {QStringLiteral("T"), QStringLiteral("C")}) {
                const KeyMatrix &matrix =
                    kind == QLatin1String("T") ? keys.TrueFalseKey : keys.ChoiceKey;
                const QString &key = matrix.at(set, q, {});
                if (key.isEmpty())
                    continue;
                ++found;
                const QString place =
                    QStringLiteral("%1 %2 %3 %4").arg(kind).arg(set).arg(q).arg(key);
                QVERIFY2(expected.contains(place), qPrintable(place));
            }
        }
    }
    QCOMPARE(found, expected.size());
}

void TestAnswerKeys::missingKeyFile_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("missing");
    QTest::newRow("answer1.db") << QStringLiteral("answer2.db") << QStringLiteral("answer1.db");
    QTest::newRow("answer2.db") << QStringLiteral("answer1.db") << QStringLiteral("answer2.db");
}

void TestAnswerKeys::missingKeyFile()
{
    QFETCH(QString, present);
    QFETCH(QString, missing);
    QTemporaryDir dir;
    // A lone separator is a valid key file, so the failure can come from nothing but the absent
    // one.
    labtest::writeFile(joinPath(dir.path(), present), "-----\r\n");
    QString item;
    QCOMPARE(failureOf([&] { LoadAnswerKeys(dir.path()); }, &item), int(ErrorKind::FileNotFound));
    QCOMPARE(item, joinPath(dir.path(), missing));
}

// No application object is created, as nothing here needs an event loop. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestAnswerKeys)
#include "tst_answerkeys.moc"
