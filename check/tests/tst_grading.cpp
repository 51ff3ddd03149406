#include "CheckConstants.h"
#include "Grading.h"
#include "GradingFixture.h"
#include "PaperGrade.h"

#include "FileSystem.h"
#include "XlsxCells.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

QStringList namesOf(const ExamineeScan &scan)
{
    QStringList names;
    for (const AnswerFolder &folder : scan.folders)
        names.append(folder.name);
    return names;
}

QString resultPath(const QString &appFolder, const QString &name = {})
{
    const QString results = joinPath(appFolder, QStringLiteral("result"));
    return name.isEmpty() ? results : joinPath(results, name);
}

QString sheetPath(const QString &appFolder)
{
    return joinPath(appFolder, QStringLiteral("check.xls"));
}

qint64 sizeOf(const QString &path)
{
    return fileExists(path) ? fileLength(path) : -1;
}

// Entries under result/: "name/" a plain folder, "name/r" a read-only folder, any other a file.
void writeResultEntries(const QString &appFolder, const QStringList &entries)
{
    sample::makeFolders(resultPath(appFolder));
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1String("/r"))) {
            sample::makeFolders(resultPath(appFolder, entry.chopped(2)));
            makeReadOnly(resultPath(appFolder, entry.chopped(2)));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            sample::makeFolders(resultPath(appFolder, entry.chopped(1)));
        } else {
            labtest::writeFile(resultPath(appFolder, entry), "Rar!");
        }
    }
}

// Folders of examinees that would grade if the scan let them through, and entries it must skip.
void writeSkippedEntries(const QString &appFolder)
{
    sample::Examinee hidden = examineeA();
    hidden.examNumber = QStringLiteral(".05000");
    hidden.name = QStringLiteral("王五");
    sample::writeExaminee(appFolder, hidden, Key);
    sample::Examinee readOnly = examineeA();
    readOnly.examNumber = QStringLiteral("060006");
    readOnly.name = QStringLiteral("钱七");
    sample::writeExaminee(appFolder, readOnly, Key);
    makeReadOnly(resultPath(appFolder, readOnly.folderName()));
    sample::Examinee seven = examineeA();
    seven.examNumber = QStringLiteral("070007");
    seven.name = QStringLiteral("赵");
    sample::writeExaminee(appFolder, seven, Key);
    writeResultEntries(appFolder, {QStringLiteral("010001"), QStringLiteral("010001张伟.rar"),
                                   QStringLiteral("archive of 030003赵丽华")});
}

// What a run stopped by a broken exam left behind, for a row's own checks.
struct BrokenRun
{
    QString folder;          // the answer folder
    QString plain;           // its answer.tmp
    QByteArray earlierPlain; // what answer.tmp held before the run
    sample::Examinee examinee;
};

// One way of breaking the exam of the failure table.
struct Breakage
{
    // Changes the exam before the answer folder is written: the files beside the grader, and
    // the examinee to write.
    std::function<void(const QString &app, sample::Examinee &e)> setUp = {};
    // Changes the answer folder once it is written.
    std::function<void(const QString &folder)> afterWrite = {};
    // What the run left in the answer folder. Without it, answer.tmp holds the plain answers
    // once the run got past the scan.
    std::function<void(const BrokenRun &run)> left = {};
};

} // namespace

Q_DECLARE_METATYPE(Breakage)

class TestGrading : public QObject
{
    Q_OBJECT
private slots:
    void wholeSheet_data();
    void wholeSheet();
    void secondRunReplacesSheet();
    void plainCopiesStay();
    void scan_data();
    void scan();
    void scanFollowsListingOrder();
    void scanRecord_data();
    void scanRecord();
    void scanLimit_data();
    void scanLimit();
    void failure_data();
    void failure();
    void failureKeepsEarlierRows();
    void manyExamineesInListingOrder();
    void skipBroken_data();
    void skipBroken();
    void skipOnlyChosenFolders();
    void completionText();
    void sampleExamGrades();
};

void TestGrading::wholeSheet_data()
{
    QTest::addColumn<QStringList>("examinees");
    QTest::addColumn<bool>("skippedEntries");
    QTest::addColumn<int>("count");

    QTest::newRow("no result folder") << QStringList{} << false << 0;
    QTest::newRow("result with nothing to grade") << QStringList{QStringLiteral("-")} << true << 0;
    QTest::newRow("one examinee") << QStringList{QStringLiteral("A")} << false << 1;
    QTest::newRow("three examinees among skipped entries")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")} << true << 3;
    QTest::newRow("backslash in the folder names")
        << QStringList{QStringLiteral("D"), QStringLiteral("B")} << false << 2;
    QTest::newRow("exam number holding a character outside the basic plane")
        << QStringList{QStringLiteral("E")} << false << 1;
}

void TestGrading::wholeSheet()
{
    QFETCH(QStringList, examinees);
    QFETCH(bool, skippedEntries);
    QFETCH(int, count);

    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    QHash<QString, QString> rows;
    QHash<QString, QString> all = expectedRows();
    // Examinee A in a folder named with a backslash, as an archive made elsewhere may unpack
    // it: the name is the folder's own, not a path, for its answers and for its mail folder.
    sample::Examinee backslashed = examineeA();
    backslashed.examNumber = QStringLiteral("01\\001");
    backslashed.name = QStringLiteral("张\\伟");
    backslashed.emailLines =
        sample::rightEmailLines(backslashed.examNumber, QStringLiteral("exam.lab"));
    backslashed.mail = sample::MailFolder::WithMail;
    all.insert(
        backslashed.folderName(),
        QStringLiteral("01\\001\t张\\伟\t1\t0\t1\t \t1\t1\t0\t \t 85 \t 6 \t 6 \t 4 \t\r\n"));
    // Examinee A whose exam number holds a character outside the basic plane: the exam number
    // cell and the mail folder are its first six characters, not six UTF-16 code units. The
    // character has no GBK form, so the sheet shows "?" and email.db cannot name it: lines 3
    // and 4 alone are right, and the template mail is found in the mail folder.
    sample::Examinee wide = examineeA();
    wide.examNumber = QStringLiteral("01\U00020000001");
    wide.name = QStringLiteral("张伟");
    wide.emailLines = sample::rightEmailLines(wide.examNumber, QStringLiteral("exam.lab"));
    wide.mail = sample::MailFolder::WithMail;
    all.insert(wide.folderName(),
               QStringLiteral("01?001\t张伟\t1\t0\t1\t \t1\t1\t0\t \t 85 \t 6 \t 6 \t 2 \t\r\n"));
    for (const QString &which : examinees) {
        if (which == QLatin1String("-"))
            continue;
        const sample::Examinee e = which == QLatin1String("A")   ? examineeA()
                                   : which == QLatin1String("B") ? examineeB()
                                   : which == QLatin1String("D") ? backslashed
                                   : which == QLatin1String("E") ? wide
                                                                 : examineeC();
        sample::writeExaminee(dir.path(), e, Key);
        rows.insert(e.folderName(), all.value(e.folderName()));
    }
    if (skippedEntries)
        writeSkippedEntries(dir.path());

    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), count);
    QCOMPARE(labtest::readAll(sheetPath(dir.path())),
             gbk(sheetHeader() + rowsInListingOrder(dir.path(), rows)));
}

void TestGrading::secondRunReplacesSheet()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    labtest::writeFile(sheetPath(dir.path()), QByteArray(20000, 'x'));
    sample::writeExaminee(dir.path(), examineeA(), Key);
    sample::writeExaminee(dir.path(), examineeC(), Key);
    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), 2);
    QVERIFY(QDir(resultPath(dir.path(), QStringLiteral("030003赵丽华"))).removeRecursively());

    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), 1);
    QCOMPARE(labtest::readAll(sheetPath(dir.path())),
             gbk(sheetHeader() + expectedRows().value(QStringLiteral("010001张伟"))));
}

void TestGrading::plainCopiesStay()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    const sample::Examinee e = examineeB();
    sample::writeExaminee(dir.path(), e, Key);
    const QString folder = resultPath(dir.path(), e.folderName());
    // A longer copy left by an earlier run must not leave its tail behind.
    labtest::writeFile(joinPath(folder, QStringLiteral("input.tmp")), QByteArray(5000, 'y'));
    RunGrading(dir.path(), makeGradeTables());
    QCOMPARE(labtest::readAll(joinPath(folder, QStringLiteral("answer.tmp"))),
             sample::answerPlain(e));
    QCOMPARE(labtest::readAll(joinPath(folder, QStringLiteral("input.tmp"))),
             sample::typingPlain(e));
}

void TestGrading::scan_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("graded");

    QTest::newRow("exam number and Chinese name of two")
        << QStringList{QStringLiteral("010001张伟/")} << QStringList{QStringLiteral("010001张伟")};
    QTest::newRow("seven characters") << QStringList{QStringLiteral("010001张/")} << QStringList{};
    QTest::newRow("eight ASCII characters")
        << QStringList{QStringLiteral("010001ab/")} << QStringList{QStringLiteral("010001ab")};
    QTest::newRow("mail folder of six") << QStringList{QStringLiteral("010001/")} << QStringList{};
    // U+20000 and U+2A6A5 lie outside the basic plane: one character each, though two UTF-16
    // code units.
    QTest::newRow("seven characters, one outside the basic plane")
        << QStringList{QStringLiteral("010001\U00020000/")} << QStringList{};
    QTest::newRow("eight characters, two outside the basic plane")
        << QStringList{QStringLiteral("010001\U00020000\U0002A6A5/")}
        << QStringList{QStringLiteral("010001\U00020000\U0002A6A5")};
    QTest::newRow("file with a long name")
        << QStringList{QStringLiteral("010001张伟.rar"), QStringLiteral("010001张伟")}
        << QStringList{};
    QTest::newRow("read-only folder")
        << QStringList{QStringLiteral("010001张伟/r")} << QStringList{};
    QTest::newRow("hidden folder") << QStringList{QStringLiteral(".010001张伟/")} << QStringList{};
    QTest::newRow("mixed") << QStringList{QStringLiteral("010001张伟/"), QStringLiteral("010001/"),
                                          QStringLiteral("020002李晓明/"), QStringLiteral("020002"),
                                          QStringLiteral("030003赵丽华/r")}
                           << QStringList{QStringLiteral("010001张伟"),
                                          QStringLiteral("020002李晓明")};
}

void TestGrading::scan()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, graded);
    QTemporaryDir dir;
    writeResultEntries(dir.path(), entries);
    QStringList got = namesOf(scanExaminees(dir.path()));
    got.sort();
    graded.sort();
    QCOMPARE(got, graded);
}

void TestGrading::scanFollowsListingOrder()
{
    QTemporaryDir dir;
    QStringList entries;
    for (int i = 0; i < 40; ++i)
        entries << QStringLiteral("01%1考生/").arg(i, 4, 10, QLatin1Char('0'));
    writeResultEntries(dir.path(), entries);
    QStringList listed = directoryOrder(resultPath(dir.path()));
    listed.removeAll(QStringLiteral("."));
    listed.removeAll(QStringLiteral(".."));
    QCOMPARE(namesOf(scanExaminees(dir.path())), listed);
}

void TestGrading::scanRecord_data()
{
    QTest::addColumn<QByteArray>("folder");  // the answer folder's name as bytes
    QTest::addColumn<QString>("resultName"); // how result/ is spelt on disk
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("examNumber");
    QTest::addColumn<QString>("examinee");
    QTest::newRow("UTF-8 name") << QByteArray("010001\xE5\xBC\xA0\xE4\xBC\x9F")
                                << QStringLiteral("result") << QStringLiteral("010001张伟")
                                << QStringLiteral("010001") << QStringLiteral("张伟");
    QTest::newRow("GBK name from an archive")
        << QByteArray("020002\xC0\xEE\xCF\xFE\xC3\xF7") << QStringLiteral("result")
        << QStringLiteral("020002李晓明") << QStringLiteral("020002") << QStringLiteral("李晓明");
    QTest::newRow("result/ in capitals")
        << QByteArray("030003abcd") << QStringLiteral("RESULT") << QStringLiteral("030003abcd")
        << QStringLiteral("030003") << QStringLiteral("abcd");
    QTest::newRow("a character outside the basic plane in the exam number")
        << QByteArray("01000\xF0\xA0\x80\x80xyz") << QStringLiteral("result")
        << QStringLiteral("01000\U00020000xyz") << QStringLiteral("01000\U00020000")
        << QStringLiteral("xyz");
}

void TestGrading::scanRecord()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, resultName);
    QFETCH(QString, shown);
    QFETCH(QString, examNumber);
    QFETCH(QString, examinee);
    QTemporaryDir dir;
    const QByteArray results = QFile::encodeName(dir.path()) + '/' + resultName.toLatin1();
    QVERIFY(::mkdir(results.constData(), 0777) == 0);
    QVERIFY(::mkdir((results + '/' + folder).constData(), 0777) == 0);

    const ExamineeScan scan = scanExaminees(dir.path());
    QCOMPARE(scan.resultsPath, joinPath(dir.path(), resultName));
    QVERIFY(scan.resultsFd.isOpen());
    QCOMPARE(scan.folders.size(), 1);
    const AnswerFolder &got = scan.folders.first();
    QCOMPARE(nameBytes(got.name), folder);
    QCOMPARE(got.path, scan.resultsPath + QLatin1Char('/') + got.name);
    QCOMPARE(got.shown, shown);
    QCOMPARE(got.examNumber, examNumber);
    QCOMPARE(got.examinee, examinee);
    // A name that is not UTF-8 is beyond what the temporary folder removes by itself.
    QVERIFY(::rmdir((results + '/' + folder).constData()) == 0);
}

void TestGrading::scanLimit_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<bool>("fails");
    QTest::newRow("3000 folders") << 3000 << false;
    QTest::newRow("3001 folders") << 3001 << true;
}

void TestGrading::scanLimit()
{
    QFETCH(int, folders);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    QStringList entries;
    for (int i = 0; i < folders; ++i)
        entries << QStringLiteral("%1考生/").arg(i, 6, 10, QLatin1Char('0'));
    // Entries the scan skips do not count against the limit.
    entries << QStringLiteral("999999/") << QStringLiteral("999999考生.rar");
    writeResultEntries(dir.path(), entries);

    QString item;
    QStringList got;
    QCOMPARE(failureOf([&] { got = namesOf(scanExaminees(dir.path())); }, &item),
             fails ? int(ErrorKind::SubscriptOutOfRange) : NoFailure);
    if (!fails) {
        QCOMPARE(got.size(), folders);
        return;
    }
    QVERIFY2(item.startsWith(resultPath(dir.path()) + QLatin1Char('/')), qPrintable(item));
    // The run stops at the scan: the header is on disk and no answer folder was touched.
    QCOMPARE(failureOf([&] { RunGrading(dir.path(), makeGradeTables()); }),
             int(ErrorKind::SubscriptOutOfRange));
    QCOMPARE(labtest::readAll(sheetPath(dir.path())), gbk(sheetHeader()));
}

void TestGrading::failure_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("file");  // the file the error names, relative to the AppFolder
    QTest::addColumn<QString>("where"); // what the error names after the file, if anything
    // check.xls after the run; "-" the earlier file, "/" still the folder in its place
    QTest::addColumn<QString>("sheet");

    const QString a = QStringLiteral("result/010001张伟/");
    const QString row = QStringLiteral("010001\t张伟\t");
    const QString objective = row + QStringLiteral("1\t0\t1\t \t1\t1\t0\t \t");
    const QString typed = objective + QStringLiteral(" 85 \t");
    const QString h = sheetHeader();
    const QString earlier = QStringLiteral("-");

    const auto removeKeys = [](const char *name) {
        return Breakage{[name](const QString &app, sample::Examinee &) {
            QVERIFY(QFile::remove(joinPath(app, QString::fromLatin1(name))));
        }};
    };
    const auto examinee = [](std::function<void(sample::Examinee &)> change) {
        return [change](const QString &, sample::Examinee &e) { change(e); };
    };
    // The answers padded with spaces to `size` bytes.
    const auto answersOf = [](qsizetype size) {
        return [size](const QString &, sample::Examinee &e) {
            e.answerPlainOverride = sample::answerPlain(e);
            e.answerPlainOverride.append(QByteArray(size - e.answerPlainOverride.size(), ' '));
        };
    };
    // The plain answers were copied, and the typing copy that comes later was never made.
    const auto stoppedBeforeTyping = [](const BrokenRun &run) {
        QCOMPARE(labtest::readAll(run.plain), sample::answerPlain(run.examinee));
        QCOMPARE(sizeOf(joinPath(run.folder, QStringLiteral("input.tmp"))), -1);
    };

    QTest::newRow("no answer1.db") << removeKeys("answer1.db") << ErrorKind::FileNotFound
                                   << QStringLiteral("answer1.db") << QString() << earlier;
    QTest::newRow("no answer2.db") << removeKeys("answer2.db") << ErrorKind::FileNotFound
                                   << QStringLiteral("answer2.db") << QString() << earlier;
    QTest::newRow("key before the first separator")
        << Breakage{[](const QString &app, sample::Examinee &) {
               labtest::writeFile(
                   joinPath(app, QStringLiteral("answer1.db")),
                   sample::ansiLines({QStringLiteral("1. 题一 T"), QStringLiteral("-----")}));
           }}
        << ErrorKind::SubscriptOutOfRange << QStringLiteral("answer1.db")
        << QStringLiteral(", line 1") << earlier;
    QTest::newRow("check.xls cannot be opened")
        << Breakage{[](const QString &app, sample::Examinee &) {
               QVERIFY(QFile::remove(sheetPath(app)));
               sample::makeFolders(sheetPath(app));
           }}
        << ErrorKind::PathFileAccess << QStringLiteral("check.xls") << QString()
        << QStringLiteral("/");
    // Never written through: the file it points to keeps its bytes.
    QTest::newRow("check.xls a link") << Breakage{[](const QString &app, sample::Examinee &) {
        QVERIFY(QFile::rename(sheetPath(app), joinPath(app, QStringLiteral("kept.xls"))));
        QVERIFY(QFile::link(QStringLiteral("kept.xls"), sheetPath(app)));
    }} << ErrorKind::PathFileAccess << QStringLiteral("check.xls")
                                      << QString() << QStringLiteral("-");
    QTest::newRow("answer.db of 32768 bytes")
        << Breakage{answersOf(32768),
                    {},
                    [](const BrokenRun &run) { // emptied, then refused before a byte is copied
                        QCOMPARE(sizeOf(run.plain), 0);
                    }}
        << ErrorKind::Overflow << a + QStringLiteral("answer.db") << QString() << h;
    QTest::newRow("answer.db of 32767 bytes")
        << Breakage{answersOf(32767),
                    {},
                    [](const BrokenRun &run) { // copied in full before the count overflows
                        QCOMPARE(labtest::readAll(run.plain), run.examinee.answerPlainOverride);
                    }}
        << ErrorKind::Overflow << a + QStringLiteral("answer.db") << QString() << h;
    QTest::newRow("answer.db is a folder")
        << Breakage{examinee([](sample::Examinee &e) { e.writeAnswers = false; }),
                    [](const QString &folder) {
                        sample::makeFolders(joinPath(folder, QStringLiteral("answer.db")));
                    },
                    [](const BrokenRun &run) { // refused when it is opened: the copy is untouched
                        QCOMPARE(labtest::readAll(run.plain), run.earlierPlain);
                    }}
        << ErrorKind::PathFileAccess << a + QStringLiteral("answer.db") << QString() << h;
    QTest::newRow("no answer.db")
        << Breakage{examinee([](sample::Examinee &e) { e.writeAnswers = false; }),
                    {},
                    [](const BrokenRun &run) { // opening for byte access made both files empty
                        QCOMPARE(sizeOf(joinPath(run.folder, QStringLiteral("answer.db"))), 0);
                        QCOMPARE(sizeOf(run.plain), 0);
                    }}
        << ErrorKind::InputPastEnd << a + QStringLiteral("answer.tmp") << QString() << h + row;
    QTest::newRow("answers end before the choice line")
        << Breakage{examinee([](sample::Examinee &e) {
                        QStringList lines =
                            QString::fromUtf8("1\n2\n3\n4\n1 x\n2 x\n7\n").split(QLatin1Char('\n'));
                        lines.last() = QStringLiteral("J1_1T+");
                        e.answerPlainOverride = sample::ansiLines(lines);
                    }),
                    {},
                    [](const BrokenRun &run) {
                        QCOMPARE(labtest::readAll(run.plain), run.examinee.answerPlainOverride);
                        QCOMPARE(sizeOf(joinPath(run.folder, QStringLiteral("input.tmp"))), -1);
                    }}
        << ErrorKind::InputPastEnd << a + QStringLiteral("answer.tmp") << QString()
        << h + row + QStringLiteral("1\t \t");
    QTest::newRow("paper set 4 in the second item")
        << Breakage{examinee([](sample::Examinee &e) {
                        e.trueFalseLine = QStringLiteral("J1_1T+J4_2T+J1_3T+");
                    }),
                    {},
                    stoppedBeforeTyping}
        << ErrorKind::SubscriptOutOfRange << a + QStringLiteral("answer.tmp")
        << QStringLiteral(", line 8, item 2 \"J4_2T+\"") << h + row + QStringLiteral("1\t");
    QTest::newRow("no input.ans")
        << Breakage{examinee([](sample::Examinee &e) { e.writeTyping = false; }),
                    {},
                    [](const BrokenRun &run) {
                        QCOMPARE(labtest::readAll(run.plain), sample::answerPlain(run.examinee));
                        QCOMPARE(sizeOf(joinPath(run.folder, QStringLiteral("input.ans"))), 0);
                        QCOMPARE(sizeOf(joinPath(run.folder, QStringLiteral("input.tmp"))), 0);
                    }}
        << ErrorKind::InputPastEnd << a + QStringLiteral("input.tmp") << QString() << h + objective;
    QTest::newRow("typing line without space")
        << Breakage{examinee([](sample::Examinee &e) { e.typingLine = QStringLiteral("85"); })}
        << ErrorKind::InvalidArgument << a + QStringLiteral("input.tmp")
        << QStringLiteral(", line 3") << h + objective;
    QTest::newRow("page question 21")
        << Breakage{examinee([](sample::Examinee &e) { e.pageLine = QStringLiteral("21 网页题"); })}
        << ErrorKind::SubscriptOutOfRange << a + QStringLiteral("answer.tmp")
        << QStringLiteral(", line 5") << h + typed;
    QTest::newRow("page question beyond 16 bits") << Breakage{examinee([](sample::Examinee &e) {
        e.pageLine = QStringLiteral("40000 网页题");
    })} << ErrorKind::Overflow << a + QStringLiteral("answer.tmp")
                                                  << QStringLiteral(", line 5") << h + typed;
    QTest::newRow("picture question 0")
        << Breakage{examinee(
               [](sample::Examinee &e) { e.pictureLine = QStringLiteral("0 图片题"); })}
        << ErrorKind::SubscriptOutOfRange << a + QStringLiteral("answer.tmp")
        << QStringLiteral(", line 6") << h + typed + QStringLiteral(" 6 \t");
    QTest::newRow("no email.db") << Breakage{examinee(
                                        [](sample::Examinee &e) { e.writeEmail = false; })}
                                 << ErrorKind::FileNotFound << a + QStringLiteral("email.db")
                                 << QString() << h + typed + QStringLiteral(" 6 \t 6 \t");
    QTest::newRow("email.db of three lines")
        << Breakage{examinee([](sample::Examinee &e) { e.emailLines.removeLast(); })}
        << ErrorKind::InputPastEnd << a + QStringLiteral("email.db") << QString()
        << h + typed + QStringLiteral(" 6 \t 6 \t");
}

void TestGrading::failure()
{
    QFETCH(Breakage, breakage);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, file);
    QFETCH(QString, where);
    QFETCH(QString, sheet);

    QTemporaryDir dir;
    const QString app = dir.path();
    writeSmallKeys(app);
    const QByteArray earlierSheet = "sheet of an earlier run\r\n";
    labtest::writeFile(sheetPath(app), earlierSheet);

    BrokenRun run{{}, {}, QByteArray(40000, 'p'), examineeA()};
    if (breakage.setUp)
        breakage.setUp(app, run.examinee);
    sample::writeExaminee(app, run.examinee, Key);
    run.folder = resultPath(app, run.examinee.folderName());
    if (breakage.afterWrite)
        breakage.afterWrite(run.folder);
    run.plain = joinPath(run.folder, QStringLiteral("answer.tmp"));
    labtest::writeFile(run.plain, run.earlierPlain);

    QString item;
    QCOMPARE(failureOf([&] { RunGrading(app, makeGradeTables()); }, &item), int(kind));
    const QString named = joinPath(app, file) + where;
    QVERIFY2(item.startsWith(named), qPrintable(item + QStringLiteral(" / ") + named));
    if (sheet == QLatin1String("-") || sheet == QLatin1String("/")) {
        if (sheet == QLatin1String("-"))
            QCOMPARE(labtest::readAll(sheetPath(app)), earlierSheet);
        else
            QVERIFY(entryIsFolder(sheetPath(app)));
        QCOMPARE(labtest::readAll(run.plain), run.earlierPlain); // no answer folder was touched
        return;
    }
    QCOMPARE(labtest::readAll(sheetPath(app)), gbk(sheet));
    if (breakage.left)
        breakage.left(run);
    else
        QCOMPARE(labtest::readAll(run.plain), sample::answerPlain(run.examinee));
}

void TestGrading::failureKeepsEarlierRows()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeSmallKeys(app);
    sample::writeExaminee(app, examineeA(), Key);
    sample::Examinee broken = examineeC();
    broken.writeEmail = false;
    sample::writeExaminee(app, broken, Key);

    QString item;
    QCOMPARE(failureOf([&] { RunGrading(app, makeGradeTables()); }, &item),
             int(ErrorKind::FileNotFound));
    QCOMPARE(item, resultPath(app, QStringLiteral("030003赵丽华/email.db")));

    const QStringList order = directoryOrder(resultPath(app));
    const bool aFirst =
        order.indexOf(QStringLiteral("010001张伟")) < order.indexOf(QStringLiteral("030003赵丽华"));
    const QString rowA = expectedRows().value(QStringLiteral("010001张伟"));
    QString rowC = expectedRows().value(QStringLiteral("030003赵丽华"));
    rowC.chop(QStringLiteral(" 4 \t\r\n").size());
    QCOMPARE(labtest::readAll(sheetPath(app)),
             gbk(sheetHeader() + (aFirst ? rowA : QString()) + rowC));
    // A folder listed after the broken one may or may not have been graded meanwhile; one
    // listed before it was.
    if (aFirst)
        QVERIFY(fileExists(resultPath(app, QStringLiteral("010001张伟/answer.tmp"))));
    QVERIFY(!fileExists(joinPath(app, QStringLiteral("check.xlsx"))));
}

// Enough examinees that several are graded at once: the rows still come in the listing's
// order, the run stops at the first broken folder with exactly the cells one examinee after
// the other would have written, folders far past it (by exam number) stay untouched, and the
// dry run lists every broken folder in the listing's order.
void TestGrading::manyExamineesInListingOrder()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    sample::makeSampleExam(app, 300, 11);
    QCOMPARE(RunGrading(app, makeGradeTables()), 300);
    const QString whole = fromAnsi(labtest::readAll(sheetPath(app)));
    QStringList rows = whole.mid(sheetHeader().size()).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.takeLast(), QString());
    const QStringList order = namesOf(scanExaminees(app));
    QCOMPARE(order.size(), 300);
    for (int i = 0; i < 300; ++i) {
        const QStringList cells = rows[i].split(QLatin1Char('\t'));
        QCOMPARE(cells[0] + cells[1], order[i]);
    }

    // The folders are graded by exam number. The one that stops the run is the tenth by exam
    // number of those in the first half of the listing, so that many are listed after it and
    // far past it by number; two more broken folders are listed after it.
    QStringList byNumber = order.mid(0, 150);
    std::stable_sort(byNumber.begin(), byNumber.end(), [](const QString &a, const QString &b) {
        return a.left(ExamNumberLength) < b.left(ExamNumberLength);
    });
    const int stop = int(order.indexOf(byNumber[9]));
    QStringList numbered = order;
    std::stable_sort(numbered.begin(), numbered.end(), [](const QString &a, const QString &b) {
        return a.left(ExamNumberLength) < b.left(ExamNumberLength);
    });
    const qsizetype stopPlace = numbered.indexOf(order[stop]);
    const QList<int> broken = {stop, 200, 299};
    for (const int i : broken)
        QVERIFY(QFile::remove(resultPath(app, order[i] + QStringLiteral("/email.db"))));
    for (const QString &name : order)
        QVERIFY(QFile::remove(resultPath(app, name + QStringLiteral("/answer.tmp"))));

    QString item;
    QCOMPARE(failureOf([&] { RunGrading(app, makeGradeTables()); }, &item),
             int(ErrorKind::FileNotFound));
    QCOMPARE(item, resultPath(app, order[stop] + QStringLiteral("/email.db")));
    QString partial = rows[stop];
    partial.truncate(partial.lastIndexOf(QLatin1Char('\t'), -2) + 1); // all but the mail grade
    QCOMPARE(fromAnsi(labtest::readAll(sheetPath(app))),
             sheetHeader() + rows.mid(0, stop).join(QStringLiteral("\r\n")) +
                 (stop > 0 ? QStringLiteral("\r\n") : QString()) + partial);
    for (int i = 0; i <= stop; ++i)
        QVERIFY(fileExists(resultPath(app, order[i] + QStringLiteral("/answer.tmp"))));
    // The workers run at most 64 folders ahead, by exam number, of the row being taken: past
    // that, a folder listed after the failing one is not graded once the run has stopped.
    int untouched = 0;
    for (int i = stop + 1; i < 300; ++i) {
        if (numbered.indexOf(order[i]) < stopPlace + 64)
            continue;
        QVERIFY2(!fileExists(resultPath(app, order[i] + QStringLiteral("/answer.tmp"))),
                 qPrintable(order[i]));
        ++untouched;
    }
    QVERIFY(untouched > 0);

    const VerifyReport report = VerifyGrading(app, makeGradeTables());
    QCOMPARE(report.folders, 300);
    QCOMPARE(report.failures.size(), broken.size());
    for (qsizetype k = 0; k < broken.size(); ++k) {
        QCOMPARE(report.failures[k].folder, shownName(order[broken[k]]));
        QVERIFY2(report.failures[k].failure.contains(order[broken[k]]),
                 qPrintable(report.failures[k].failure));
    }
}

// The rows of check.xls below its header, as text.
QStringList sheetRows(const QString &appFolder)
{
    const QString whole = fromAnsi(labtest::readAll(sheetPath(appFolder)));
    QStringList rows = whole.mid(sheetHeader().size()).split(QStringLiteral("\r\n"));
    rows.removeLast();
    return rows;
}

void TestGrading::skipBroken_data()
{
    QTest::addColumn<QList<int>>("broken"); // positions in the listing of 60 answer folders
    QTest::newRow("first") << QList<int>{0};
    QTest::newRow("middle") << QList<int>{29};
    QTest::newRow("last") << QList<int>{59};
    QTest::newRow("first, middle, last, neighbours") << QList<int>{0, 1, 29, 30, 58, 59};
    QTest::newRow("every folder") << [] {
        QList<int> all;
        for (int i = 0; i < 60; ++i)
            all.append(i);
        return all;
    }();
}

// Passing over broken folders gives exactly the rows of a run over the same exam without
// them, and lists the broken ones in the listing's order, in check.xlsx too.
void TestGrading::skipBroken()
{
    QFETCH(QList<int>, broken);
    QTemporaryDir dir;
    const QString app = joinPath(dir.path(), QStringLiteral("skipping"));
    const QString without = joinPath(dir.path(), QStringLiteral("without"));
    sample::makeSampleExam(app, 60, 5);
    sample::makeSampleExam(without, 60, 5);
    const QStringList order = namesOf(scanExaminees(app));
    // Each broken folder fails a different way: no mail folder, a missing answer file, an
    // answer file cut short.
    for (qsizetype k = 0; k < broken.size(); ++k) {
        const QString folder = resultPath(app, order[broken[k]]);
        switch (k % 3) {
        case 0:
            QVERIFY(QFile::remove(folder + QStringLiteral("/email.db")));
            break;
        case 1:
            QVERIFY(QFile::remove(folder + QStringLiteral("/answer.db")));
            break;
        default:
            labtest::writeFile(folder + QStringLiteral("/answer.db"), "\x01");
            break;
        }
        QVERIFY(QDir(resultPath(without, order[broken[k]])).removeRecursively());
    }

    GradingOptions options;
    options.skipBroken = true;
    const GradingOutcome outcome = RunGrading(app, makeGradeTables(), options);
    QCOMPARE(RunGrading(without, makeGradeTables()), 60 - int(broken.size()));
    QCOMPARE(outcome.graded, 60 - int(broken.size()));
    QCOMPARE(sheetRows(app), sheetRows(without));
    QCOMPARE(outcome.skipped.size(), broken.size());
    for (qsizetype k = 0; k < broken.size(); ++k) {
        QCOMPARE(outcome.skipped[k].name, order[broken[k]]);
        QCOMPARE(outcome.skipped[k].folder, shownName(order[broken[k]]));
        QVERIFY2(outcome.skipped[k].failure.contains(order[broken[k]]),
                 qPrintable(outcome.skipped[k].failure));
    }

    const QList<labtest::XlsxSheet> book =
        labtest::readXlsx(joinPath(app, QStringLiteral("check.xlsx")));
    QVERIFY(!book.isEmpty());
    QCOMPARE(book.last().name, QStringLiteral("未批阅"));
    for (qsizetype k = 0; k < broken.size(); ++k) {
        QCOMPARE(book.last().at(int(k) + 1, 0).value, shownName(order[broken[k]]));
        QCOMPARE(book.last().at(int(k) + 1, 1).value, outcome.skipped[k].failure);
    }
    QVERIFY(!book.last().at(int(broken.size()) + 1, 0).present);
    // Without folders passed over the workbook has no such sheet.
    const QList<labtest::XlsxSheet> whole =
        labtest::readXlsx(joinPath(without, QStringLiteral("check.xlsx")));
    QVERIFY(!whole.isEmpty());
    QVERIFY(whole.last().name != QStringLiteral("未批阅"));
}

// Passing over chosen folders only: a failure in any other stops the run as before, and a
// chosen folder that grades now is graded.
void TestGrading::skipOnlyChosenFolders()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    sample::makeSampleExam(app, 40, 9);
    const QStringList order = namesOf(scanExaminees(app));
    QVERIFY(QFile::remove(resultPath(app, order[10] + QStringLiteral("/email.db"))));
    QVERIFY(QFile::remove(resultPath(app, order[20] + QStringLiteral("/email.db"))));

    GradingOptions options;
    options.skipIfBroken = {order[10], order[5]};
    try {
        RunGrading(app, makeGradeTables(), options);
        QFAIL("the run went past a broken folder that was not chosen");
    } catch (const AnswerFolderFailure &failure) {
        QCOMPARE(failure.folder().name, order[20]);
        QCOMPARE(failure.kind(), ErrorKind::FileNotFound);
    }
    QCOMPARE(sheetRows(app).size(), 19); // 0..19 less the 10th; the 20th's part row follows
    options.skipIfBroken.insert(order[20]);
    const GradingOutcome outcome = RunGrading(app, makeGradeTables(), options);
    QCOMPARE(outcome.graded, 38);
    QCOMPARE(outcome.skipped.size(), 2);
    QCOMPARE(outcome.skipped[0].name, order[10]);
    QCOMPARE(outcome.skipped[1].name, order[20]);
    QCOMPARE(skippedLines(outcome.skipped).size(), 3);
}

void TestGrading::completionText()
{
    QCOMPARE(check::completionText(0), QStringLiteral("阅卷结束，批阅0份答卷"));
    QCOMPARE(check::completionText(35), QStringLiteral("阅卷结束，批阅35份答卷"));
    QCOMPARE(check::completionText(3000), QStringLiteral("阅卷结束，批阅3000份答卷"));
}

// The generated sample exam grades without failure, one row per examinee in the generator's
// form, and holds right and wrong work of every kind.
void TestGrading::sampleExamGrades()
{
    QTemporaryDir dir;
    const QList<sample::Examinee> examinees = sample::makeSampleExam(dir.path(), 90, 7);
    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), 90);

    const QString text = fromAnsi(labtest::readAll(sheetPath(dir.path())));
    QVERIFY(text.startsWith(sheetHeader()));
    QStringList rows = text.mid(sheetHeader().size()).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.takeLast(), QString());
    QCOMPARE(rows.size(), 90);
    QSet<QString> folders;
    for (const sample::Examinee &e : examinees)
        folders.insert(e.folderName());
    QSet<QString> ie1, ie2, oe1;
    for (const QString &row : std::as_const(rows)) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 29); // 28 cells, each followed by its tab
        QVERIFY2(folders.remove(cells[0] + cells[1]), qPrintable(row));
        ie1.insert(cells[25]);
        ie2.insert(cells[26]);
        oe1.insert(cells[27]);
    }
    QVERIFY(folders.isEmpty());
    const QSet<QString> grades = {QStringLiteral(" 0 "), QStringLiteral(" 2 "),
                                  QStringLiteral(" 4 "), QStringLiteral(" 6 ")};
    QCOMPARE(ie1, grades);
    QCOMPARE(ie2, grades);
    QVERIFY2(oe1.size() >= 4, qPrintable(QStringList(oe1.values()).join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(TestGrading)
#include "tst_grading.moc"
