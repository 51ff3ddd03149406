/*
 * Checks the conversion of UTF-8 text files to GBK and the detection of spreadsheet lock files.
 * The conversion tests write a file, call convertUtf8ToGbk and then compare both the file and its
 * kept original byte by byte, whether the call succeeded or threw. The lock tests put a lock file
 * into an empty folder and ask about sheets that need not exist themselves.
 */
#include "LabError.h"
#include "SheetLock.h"
#include "TestFiles.h"
#include "TextMend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

using namespace lab;

class TestTextMend : public QObject
{
    Q_OBJECT
private slots:
    void convertsUtf8ToGbk_data();
    void convertsUtf8ToGbk();
    void refusesWhatItCannotConvert_data();
    void refusesWhatItCannotConvert();
    void lockBesideTheSheet_data();
    void lockBesideTheSheet();
    void batchWarningNamesTheLock();
};

// A UTF-8 roster or question file becomes GBK, its mark dropped, the original kept as .utf8.
void TestTextMend::convertsUtf8ToGbk_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("gbk");
    // Two characters of three bytes each become two of two bytes each, while digits, tab and CR LF
    // pass unchanged. The mark stands in a literal of its own so that its last hex escape does not
    // take in the digits after it.
    QTest::newRow("roster with a mark") << QByteArray("\xEF\xBB\xBF"
                                                      "010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n")
                                        << QByteArray("010001\t\xD5\xC5\xCE\xB0\r\n");
    QTest::newRow("question without a mark")
        << QByteArray("\xE9\xA2\x98\xE7\x9B\xAE 1\r\n\xE9\xA2\x98\r\n")
        << QByteArray("\xCC\xE2\xC4\xBF 1\r\n\xCC\xE2\r\n");
}

void TestTextMend::convertsUtf8ToGbk()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, gbk);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ks.txt"_s);
    labtest::writeFile(path, utf8);
    QVERIFY(savedAsUtf8(path));
    convertUtf8ToGbk(path);
    QCOMPARE(labtest::readAll(path), gbk);
    QCOMPARE(labtest::readAll(keptUtf8Name(path)), utf8);
    // The result no longer counts as UTF-8: D5 would need a continuation byte after it, and C5 is
    // none. A second conversion is thus refused, like the "already GBK" row below.
    QVERIFY(!savedAsUtf8(path));
}

// Nothing changes where converting would lose text or an earlier original.
void TestTextMend::refusesWhatItCannotConvert_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptThere");
    QTest::addColumn<int>("kind");
    // Lines count from 1, and 0 means the failure belongs to the file as a whole. The character
    // without a GBK form stands in the second line, so that row expects 2.
    QTest::addColumn<int>("line");
    // The system's errno value, or 0 where the content and not the system is the cause.
    QTest::addColumn<int>("code");
    QTest::newRow("already GBK") << QByteArray("010001\t\xD5\xC5\xCE\xB0\r\n") << false
                                 << int(ErrorKind::InvalidArgument) << 0 << 0;
    // U+1F600 has no GBK form.
    QTest::newRow("a character without GBK form")
        << QByteArray("010001\tA\r\n010002\t\xF0\x9F\x98\x80\r\n") << false
        << int(ErrorKind::InvalidArgument) << 2 << 0;
    QTest::newRow("an earlier original there") << QByteArray("010001\t\xE5\xBC\xA0\r\n") << true
                                               << int(ErrorKind::PathFileAccess) << 0 << EEXIST;
}

void TestTextMend::refusesWhatItCannotConvert()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptThere);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"question1.txt"_s);
    labtest::writeFile(path, content);
    if (keptThere)
        labtest::writeFile(keptUtf8Name(path), "earlier");
    try {
        convertUtf8ToGbk(path);
        QFAIL("converted");
    } catch (const LabError &error) {
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.line(), line);
        QCOMPARE(error.systemCode(), code);
    }
    // A refusal must come before anything is written: the file keeps its bytes, no kept copy
    // appears where none was, and an earlier one is not replaced.
    QCOMPARE(labtest::readAll(path), content);
    QCOMPARE(QFile::exists(keptUtf8Name(path)), keptThere);
    if (keptThere)
        QCOMPARE(labtest::readAll(keptUtf8Name(path)), QByteArray("earlier"));
}

// The spreadsheet program's lock beside a sheet: ".~lock.<name>#", for that sheet only.
void TestTextMend::lockBesideTheSheet_data()
{
    // A name beginning with "dir:" makes the test create a folder of that name instead of a file.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("xlsOpen");
    QTest::addColumn<bool>("xlsxOpen");
    QTest::newRow("none") << QString() << false << false;
    // The lock carries the whole sheet name with its ending, so a lock for check.xlsx must not
    // count for check.xls, although one name begins with the other.
    QTest::newRow("check.xlsx open") << u".~lock.check.xlsx#"_s << false << true;
    QTest::newRow("check.xls open") << u".~lock.check.xls#"_s << true << false;
    QTest::newRow("another sheet open") << u".~lock.other.xlsx#"_s << false << false;
    QTest::newRow("a folder of the lock's name") << u"dir:.~lock.check.xls#"_s << false << false;
}

void TestTextMend::lockBesideTheSheet()
{
    QFETCH(QString, lock);
    QFETCH(bool, xlsOpen);
    QFETCH(bool, xlsxOpen);
    QTemporaryDir dir;
    // mid(4) cuts off the "dir:" mark. An empty name creates nothing, which is the case without a
    // lock.
    if (lock.startsWith(u"dir:"_s))
        QVERIFY(QDir(dir.path()).mkdir(lock.mid(4)));
    else if (!lock.isEmpty())
        labtest::writeFile(dir.filePath(lock), ",user,host,01.01.2027 08:00,file:///x;");
    const QString xls = dir.filePath(u"check.xls"_s);
    const QString xlsx = dir.filePath(u"check.xlsx"_s);
    // An empty answer from sheetLockFile means that no lock was found.
    QCOMPARE(!sheetLockFile(xls).isEmpty(), xlsOpen);
    QCOMPARE(!sheetLockFile(xlsx).isEmpty(), xlsxOpen);
    QStringList open;
    if (xlsOpen)
        open.append(xls);
    if (xlsxOpen)
        open.append(xlsx);
    // lockedSheets returns the sheets themselves, not their locks, and leaves out those that are
    // not open.
    QCOMPARE(lockedSheets({xls, xlsx}), open);
}

void TestTextMend::batchWarningNamesTheLock()
{
    QTemporaryDir dir;
    // Only the lock is created, not oe2.xlsx: the warning rests on the lock alone. It shows the
    // sheet with its folder but the lock by its bare name.
    labtest::writeFile(dir.filePath(u".~lock.oe2.xlsx#"_s), "x");
    QCOMPARE(openSheetWarning(dir.filePath(u"oe2.xlsx"_s)),
             u"warning: %1/oe2.xlsx is open in a spreadsheet program (.~lock.oe2.xlsx# beside it); "
             u"replacing it"_s.arg(dir.path()));
}

// Runs without an application object, which suffices for tests that use only files and strings.
QTEST_APPLESS_MAIN(TestTextMend)
#include "tst_textmend.moc"
