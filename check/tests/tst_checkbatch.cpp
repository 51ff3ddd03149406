/*
 * Runs the built check and make-sample-exam programs as child processes and compares what a
 * calling script would see: exit code, both output streams and the sheets left in the exam folder.
 * The first test picks an Exam value per row, builds that folder, runs the grader and then reads
 * the results back. The second chains the programs, so that the folder written by make-sample-exam
 * becomes the input of check. Both programs are looked up in the folder named by the environment
 * variable LAB_BIN_DIR, which must be set before the tests run.
 */
#include "GradingFixture.h"
#include "XlsxCells.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace lab;
using namespace lab::check::test;

namespace {

// Names the exam folder a row needs; the switch in batch() builds it, so a new value needs a case
// there.
enum class Exam { KeysOnly, ThreeExaminees, NoKeys, NoEmail, PaperSetFour, OwnDomain };

} // namespace

// Lets Exam be a column type of the test table. It has to stand at global scope and before the
// first addColumn<Exam>().
Q_DECLARE_METATYPE(Exam)

// check --batch as a script runs it: exit code, the one stdout or stderr line, check.xls and
// check.xlsx.
class TestCheckBatch : public QObject
{
    Q_OBJECT
private slots:
    void batch_data();
    void batch();
    void sampleExamTool_data();
    void sampleExamTool();
};

void TestCheckBatch::batch_data()
{
    QTest::addColumn<Exam>("exam");
    // 0 means all was graded, 1 that the run stopped at a failure, 2 that it reached its end but
    // passed over at least one folder.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("skipBroken");
    QTest::addColumn<QString>("out");  // "%1" stands for the exam folder, as in err
    QTest::addColumn<QString>("err");  // "%1" stands for the exam folder
    QTest::addColumn<QString>("rows"); // check.xls after the header; "-" for no check.xls

    const QString rowA = expectedRows().value(QStringLiteral("010001张伟"));
    const QString sheets = QStringLiteral("成绩表已写入 %1/check.xls 和 check.xlsx\n");
    QTest::newRow("nothing to grade")
        << Exam::KeysOnly << 0 << false << QStringLiteral("阅卷结束，批阅0份答卷\n") + sheets
        << QString() << QString();
    // The "*" is a filler: batch() puts the real rows in its place, because their order follows
    // the folder listing and is not known here.
    QTest::newRow("three examinees")
        << Exam::ThreeExaminees << 0 << false << QStringLiteral("阅卷结束，批阅3份答卷\n") + sheets
        << QString() << QStringLiteral("*");
    QTest::newRow("no key files") << Exam::NoKeys << 1 << false << QString()
                                  << QStringLiteral("check: File not found: %1/answer1.db\n")
                                  << QStringLiteral("-");
    // The sheet keeps what was written before the failure, so the row of this examinee breaks off
    // in front of its last part, without a line end.
    QTest::newRow("no email.db") << Exam::NoEmail << 1 << false << QString()
                                 << QStringLiteral(
                                        "check: File not found: %1/result/010001张伟/email.db\n")
                                 << rowA.chopped(QStringLiteral(" 6 \t\r\n").size());
    // The first item names set 1 and is accepted; the second names set 4 and stops the run, so the
    // row ends after its third field.
    QTest::newRow("paper set 4")
        << Exam::PaperSetFour << 1 << false << QString()
        << QStringLiteral("check: Subscript out of range: %1/result/010001张伟/answer.tmp, line 8, "
                          "item 2 \"J4_2T+\" (paper set 4 outside 1 to 3)\n")
        << QStringLiteral("010001\t张伟\t1\t");
    // The same exam as "no email.db", but with --skip-broken the half-written row is gone and
    // check.xls holds just its header.
    QTest::newRow("no email.db, passed over")
        << Exam::NoEmail << 2 << true << QStringLiteral("阅卷结束，批阅0份答卷\n") + sheets
        << QStringLiteral("check: skipped 010001张伟: File not found: "
                          "%1/result/010001张伟/email.db\n")
        << QString();
    QTest::newRow("three examinees, nothing to pass over")
        << Exam::ThreeExaminees << 0 << true << QStringLiteral("阅卷结束，批阅3份答卷\n") + sheets
        << QString() << QStringLiteral("*");
    // --skip-broken covers answer folders, not the answer keys. No check.xls appears, so the keys
    // must be read before the sheet is begun.
    QTest::newRow("no key files, passed over: still stops")
        << Exam::NoKeys << 1 << true << QString()
        << QStringLiteral("check: File not found: %1/answer1.db\n") << QStringLiteral("-");
    // The domain is set as School.CN while the mail lines use school.cn, and the examinee still
    // gets the same row as under the default domain.
    QTest::newRow("mail domain from check.ini")
        << Exam::OwnDomain << 0 << false << QStringLiteral("阅卷结束，批阅1份答卷\n") + sheets
        << QString() << rowA;
}

void TestCheckBatch::batch()
{
    QFETCH(Exam, exam);
    QFETCH(int, exitCode);
    QFETCH(bool, skipBroken);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, rows);

    QTemporaryDir dir;
    const QString app = dir.path();
    if (exam != Exam::NoKeys)
        writeSmallKeys(app);
    // A copy that the cases below may spoil in one respect before it is written out.
    sample::Examinee a = examineeA();
    switch (exam) {
    case Exam::ThreeExaminees:
        for (const sample::Examinee &e : {examineeA(), examineeB(), examineeC()})
            sample::writeExaminee(app, e, Key);
        // Replaces the "*" from the table, now that the folders exist and can be listed.
        rows = rowsInListingOrder(app, expectedRows());
        break;
    case Exam::NoKeys:
        sample::writeExaminee(app, a, Key);
        break;
    case Exam::NoEmail:
        a.writeEmail = false;
        sample::writeExaminee(app, a, Key);
        break;
    case Exam::PaperSetFour:
        a.trueFalseLine = QStringLiteral("J1_1T+J4_2T+");
        sample::writeExaminee(app, a, Key);
        break;
    case Exam::OwnDomain:
        labtest::writeFile(joinPath(app, QStringLiteral("check.ini")),
                           "ExamMailDomain=School.CN\r\n");
        a.emailLines = sample::rightEmailLines(a.examNumber, QStringLiteral("school.cn"));
        sample::writeExaminee(app, a, Key);
        break;
    case Exam::KeysOnly:
        break;
    }

    QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--folder"), app};
    if (skipBroken)
        arguments.append(QStringLiteral("--skip-broken"));
    QProcess process;
    process.start(QString::fromLocal8Bit(qgetenv("LAB_BIN_DIR")) + QStringLiteral("/check"),
                  arguments);
    // The limit of a minute turns a hanging grader into a failed test. The exit status comes next,
    // because the exit code means nothing after a crash.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Empty expectations skip arg(), which would print a warning about a missing "%1".
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             out.isEmpty() ? out : out.arg(app));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err.isEmpty() ? err : err.arg(app));
    QCOMPARE(process.exitCode(), exitCode);
    const QString sheet = joinPath(app, QStringLiteral("check.xls"));
    if (rows == QLatin1String("-"))
        QVERIFY(!fileExists(sheet));
    else
        QCOMPARE(labtest::readAll(sheet), gbk(sheetHeader() + rows));
    // The workbook comes with every run that ends, one row per row of check.xls.
    const QString workbook = joinPath(app, QStringLiteral("check.xlsx"));
    // A stopped run leaves no workbook, even where it leaves an unfinished check.xls.
    QCOMPARE(fileExists(workbook), exitCode != 1);
    if (exitCode != 1) {
        const QList<labtest::XlsxSheet> book = labtest::readXlsx(workbook);
        QCOMPARE(book.size(), exitCode == 2 ? 3 : 2); // the folders passed over: a third
        int workbookRows = 0;                         // below the two header rows
        // The index is zero-based, so the first examinee is at row 2; counting ends at the first
        // row whose first cell is absent.
        while (book[0].at(workbookRows + 2, 0).present)
            ++workbookRows;
        // Rows of check.xls end in "\r\n", so counting the line ends of the expected text gives
        // the number of examinees.
        QCOMPARE(workbookRows, int(rows.count(QStringLiteral("\r\n"))));
        // Every part deflated at zlib's fastest level (its flags say "super fast"), not at
        // the library's default.
        const QStringList packing = labtest::xlsxPacking(workbook);
        // Without this an empty list would let the loop below pass with nothing checked.
        QVERIFY(!packing.isEmpty());
        for (const QString &part : packing)
            QVERIFY2(part.endsWith(QStringLiteral(" 8 super fast")), qPrintable(part));
    }
}

void TestCheckBatch::sampleExamTool_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1" stands for the exam folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("folders"); // answer folders the grader then finds; -1 none written
    QTest::newRow("five examinees")
        << QStringList{QStringLiteral("5"), QStringLiteral("%1")} << 0 << 5;
    QTest::newRow("with a seed") << QStringList{QStringLiteral("3"), QStringLiteral("%1"),
                                                QStringLiteral("42")}
                                 << 0 << 3;
    QTest::newRow("keys only") << QStringList{QStringLiteral("0"), QStringLiteral("%1")} << 0 << 0;
    // Wrong arguments give exit code 2 and a usage text; the -1 tells the test to stop there and
    // not run the grader.
    QTest::newRow("no folder") << QStringList{QStringLiteral("5")} << 2 << -1;
    QTest::newRow("count not a number")
        << QStringList{QStringLiteral("five"), QStringLiteral("%1")} << 2 << -1;
    QTest::newRow("negative count")
        << QStringList{QStringLiteral("-1"), QStringLiteral("%1")} << 2 << -1;
}

// make-sample-exam writes an exam that check --batch grades in full.
void TestCheckBatch::sampleExamTool()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, folders);
    QTemporaryDir dir;
    // This folder does not exist yet, so the tool has to create it itself.
    const QString exam = joinPath(dir.path(), QStringLiteral("exam"));
    // The temporary path is known only now, so the "%1" of the table is filled in here.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), exam);
    const QString bin = QString::fromLocal8Bit(qgetenv("LAB_BIN_DIR"));

    QProcess make;
    make.start(bin + QStringLiteral("/make-sample-exam"), arguments);
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), exitCode);
    if (folders < 0) {
        // Just the start of the usage text is compared, which leaves its wording free to change.
        QVERIFY(
            QString::fromUtf8(make.readAllStandardError()).startsWith(QStringLiteral("usage:")));
        QVERIFY(!fileExists(exam));
        return;
    }
    QCOMPARE(QString::fromUtf8(make.readAllStandardOutput()),
             QStringLiteral("%1 examinees written to %2\n").arg(folders).arg(exam));

    QProcess check;
    check.start(bin + QStringLiteral("/check"),
                {QStringLiteral("--batch"), QStringLiteral("--folder"), exam});
    QVERIFY(check.waitForFinished(60000));
    // Compared ahead of the exit code, so that if grading fails the test log shows the grader's
    // own message.
    QCOMPARE(QString::fromUtf8(check.readAllStandardError()), QString());
    QCOMPARE(check.exitCode(), 0);
    // The number graded must equal the number written, also for the exam with keys and no
    // examinees.
    QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()),
             QStringLiteral("阅卷结束，批阅%1份答卷\n成绩表已写入 %2/check.xls 和 check.xlsx\n")
                 .arg(folders)
                 .arg(exam));
}

// Creates an application object without a user interface, so the test program itself needs no
// display.
QTEST_GUILESS_MAIN(TestCheckBatch)
#include "tst_checkbatch.moc"
