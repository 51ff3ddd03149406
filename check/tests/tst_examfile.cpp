/*
 * Runs the check tool with its command-line options on temporary folders, then compares the exit
 * code, both output streams and the files left behind with literal expectations. A few tests skip
 * the tool and call the table, grading and measuring functions directly, where a single value
 * matters more than a whole run. Table-driven tests come in pairs: the _data slot fills named
 * columns and Qt Test then runs the slot of the same name once for each row. Each test that
 * touches files makes its own temporary folder, so nothing carries over from one row to the next.
 */
#include "GradingFixture.h"

#include "ExamDataCommands.h"
#include "PaperGrade.h"

#include "ExamData.h"
#include "TestFiles.h"

#include <QTemporaryDir>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// Every field of the tables, one text per row, so that two tables compare in one step.
QStringList tableText(const GradeTables &tables)
{
    // Page rows come first, then picture rows, so the index of a mismatch tells which table
    // differs. The title is the last value filled in: a percent sign in it cannot be taken for a
    // place marker of a later value, and its blanks cannot blur the numbers before it.
    QStringList rows;
    for (const PageRow &row : tables.PageTable)
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(row.SaveKind)
                        .arg(row.TxtSize)
                        .arg(row.MhtSize)
                        .arg(row.PageTitle));
    for (const PictureRow &row : tables.PictureTable)
        rows.append(QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(row.FormatCode)
                        .arg(row.BmpSize)
                        .arg(row.JpgSize)
                        .arg(row.GifSize)
                        .arg(row.BmpAlternateSize));
    return rows;
}

// Only the byte count matters to the tests that use this, so the content is filler without line
// ends. A size of 0 gives an empty file, which still exists and still gets measured.
void writeSized(const QString &path, qint64 size)
{
    labtest::writeFile(path, QByteArray(size, 'x'));
}

} // namespace

// exam.ini in the grading run, check --write-exam-data and check --measure-reference, as a
// script runs them.
class TestExamFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name alone. If one of the two is renamed without the other, the
    // test runs once without data and its QFETCH calls abort.
    void gradingRun_data();
    void gradingRun();
    void malformedEntryStopsBeforeGrading();
    void tablesFromExamData_data();
    void tablesFromExamData();
    void writeExamData();
    void writeExamDataRefused_data();
    void writeExamDataRefused();
    void measureReference();
    void measuredLinesReadBack();
    void measureReferenceFails_data();
    void measureReferenceFails();
};

void TestExamFile::gradingRun_data()
{
    QTest::addColumn<QByteArray>("examIni"); // "-": no exam.ini; "defaults": the written one
    QTest::addColumn<QString>("rowA");       // the rows of examinees A and B; C never changes
    QTest::addColumn<QString>("rowB");

    // The fixture keys its rows by folder name, exam number followed by name. These two are the
    // rows for the built-in tables; a data row repeats them where its entry must not change the
    // result.
    const QString a = expectedRows().value(QStringLiteral("010001张伟"));
    const QString b = expectedRows().value(QStringLiteral("020002李晓明"));
    QTest::newRow("no exam.ini") << QByteArray("-") << a << b;
    QTest::newRow("written defaults") << QByteArray("defaults") << a << b;
    // B saved page 4 with its title, A picture 2 as a jpg of 36548 bytes.
    QTest::newRow("one title and one size")
        << toAnsi(
               QStringLiteral("Page4.Title=<title>网络基础</title>\r\nPicture2.JpgSize=36000\r\n"))
        << QStringLiteral("010001\t张伟\t1\t0\t1\t \t1\t1\t0\t \t 85 \t 6 \t 4 \t 6 \t\r\n")
        << QStringLiteral("020002\t李晓明\t1\t0\t \t0\t \t 12.5 \t 4 \t 6 \t 0 \t\r\n");
    // This entry is UTF-8 with a bare LF, the one above is in the ANSI code page with CR LF, so
    // the two rows cover both encodings and both line ends. The mixed-case tags must match as
    // well, because titles are lower-cased when the tables are made.
    QTest::newRow("title in capitals")
        << QStringLiteral("Page4.Title=<TITLE>计算机网络基础</Title>\n").toUtf8() << a << b;
    // A's text save of page 1 is 730 bytes: 829 is within 100, 831 is not.
    QTest::newRow("size tolerance kept") << QByteArray("Page1.TxtSize=829") << a << b;
    // Of the three cells after 85, the first belongs to the pages and the second to the pictures.
    // Here 831 - 730 = 101 is out of tolerance and the first drops from 6 to 4; in the row with
    // Picture2.JpgSize the second drops instead.
    QTest::newRow("size tolerance passed")
        << QByteArray("Page1.TxtSize=831")
        << QStringLiteral("010001\t张伟\t1\t0\t1\t \t1\t1\t0\t \t 85 \t 4 \t 6 \t 6 \t\r\n") << b;
    // A saved page 1 as plain text, so asking for kind 2 fails it whatever its size. The loss is
    // the same 2 points as for a wrong size, hence the same row as above.
    QTest::newRow("page 1 asks for a web archive")
        << QByteArray("Page1.SaveKind=2")
        << QStringLiteral("010001\t张伟\t1\t0\t1\t \t1\t1\t0\t \t 85 \t 4 \t 6 \t 6 \t\r\n") << b;
    // B saved the large picture of row 4 at the smaller colour depth, 554002 bytes.
    QTest::newRow("no alternative bmp size")
        << QByteArray("LargeBmpAlternateSize=0") << a
        << QStringLiteral("020002\t李晓明\t1\t0\t \t0\t \t 12.5 \t 6 \t 4 \t 0 \t\r\n");
    // The alternative size is given only to rows whose bmp size equals LargeBmpSize. Row 4 has
    // 830958, so with 180054 as the large size it gets no alternative, and B's file of 554002
    // bytes no longer counts.
    QTest::newRow("another large picture")
        << QByteArray("LargeBmpSize=180054") << a
        << QStringLiteral("020002\t李晓明\t1\t0\t \t0\t \t 12.5 \t 6 \t 4 \t 0 \t\r\n");
    // One byte off is enough to lose the marks: the alternative bmp size is compared exactly,
    // without the tolerance that the text sizes have.
    QTest::newRow("another alternative size")
        << QByteArray("LargeBmpAlternateSize=554003") << a
        << QStringLiteral("020002\t李晓明\t1\t0\t \t0\t \t 12.5 \t 6 \t 4 \t 0 \t\r\n");
    QTest::newRow("mail subject only") << QByteArray("ExamSubjectText=信息技术考试") << a << b;
}

// A whole run with exam.ini against the same exam without it: only the cells of the entries
// it changes differ.
void TestExamFile::gradingRun()
{
    QFETCH(QByteArray, examIni);
    QFETCH(QString, rowA);
    QFETCH(QString, rowB);
    QTemporaryDir dir;
    const QString app = dir.path();
    writeSmallKeys(app);
    for (const sample::Examinee &e : {examineeA(), examineeB(), examineeC()})
        sample::writeExaminee(app, e, Key);
    // The "defaults" row lets the tool write exam.ini itself, so the grading run below reads what
    // the writer really produced. For "-" neither branch runs and the folder stays without the
    // file.
    if (examIni == "defaults")
        QCOMPARE(labtest::runTool(QStringLiteral("check"), {QStringLiteral("--write-exam-data"),
                                                            QStringLiteral("--folder"), app})
                     .exitCode,
                 0);
    else if (examIni != "-")
        labtest::writeFile(joinPath(app, QStringLiteral("exam.ini")), examIni);

    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--batch"), QStringLiteral("--folder"), app});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out,
             QStringLiteral("阅卷结束，批阅3份答卷\n成绩表已写入 %1/check.xls 和 check.xlsx\n")
                 .arg(app));
    // Inserting under an existing key replaces its row. This happens on a local copy, so C's row
    // stays as the fixture gives it and the next data row starts from the unchanged set.
    QHash<QString, QString> rows = expectedRows();
    rows.insert(QStringLiteral("010001张伟"), rowA);
    rows.insert(QStringLiteral("020002李晓明"), rowB);
    // The helper orders the expected rows by the listing of this very folder, not by a fixed
    // order. The comparison is on GBK bytes, so a wrong encoding fails here as surely as a wrong
    // grade.
    QCOMPARE(labtest::readAll(joinPath(app, QStringLiteral("check.xls"))),
             gbk(sheetHeader() + rowsInListingOrder(app, rows)));
}

// A malformed entry stops the run before the keys are read or check.xls is touched.
void TestExamFile::malformedEntryStopsBeforeGrading()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeSmallKeys(app);
    // There has to be an examinee to grade, otherwise the missing answer.tmp checked at the end
    // would prove nothing.
    sample::writeExaminee(app, examineeA(), Key);
    const QString sheet = joinPath(app, QStringLiteral("check.xls"));
    labtest::writeFile(sheet, "the sheet of an earlier run");
    labtest::writeFile(joinPath(app, QStringLiteral("exam.ini")),
                       "Page1.TxtSize=730\r\nPage1.SaveKind=6\r\n");
    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--batch"), QStringLiteral("--folder"), app});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err,
             QStringLiteral("check: Invalid argument: %1/exam.ini, line 2 (Page1.SaveKind=6: a "
                            "save kind is 0 (row unused), 1 complete page, 2 web archive, 3 page "
                            "file alone or 4 plain text)\n")
                 .arg(app));
    QCOMPARE(labtest::readAll(sheet), QByteArray("the sheet of an earlier run"));
    // Grading writes a plain copy of the answers under this name into the examinee's folder. Its
    // absence shows that the run stopped before it came to the examinee.
    QVERIFY(!fileExists(joinPath(app, QStringLiteral("result/010001张伟/answer.tmp"))));
}

void TestExamFile::tablesFromExamData_data()
{
    QTest::addColumn<qint32>("largeSize");
    QTest::addColumn<qint32>("alternateSize");
    // Row numbers count from 1, as in exam.ini, not from 0 as in the arrays.
    QTest::addColumn<QList<int>>("rowsWithAlternative");
    QTest::newRow("built-in") << 830958 << 554002 << QList<int>{4, 9};
    QTest::newRow("another large picture") << 180054 << 120054 << QList<int>{2, 3, 6};
    // An alternative of 0 means there is none, so rows 4 and 9 look like all the others and the
    // list is empty although the large size still matches them.
    QTest::newRow("none") << 830958 << 0 << QList<int>{};
    QTest::newRow("a size no row has") << 5 << 4 << QList<int>{};
}

// The alternative bmp size goes to the rows of the large picture; titles are lower-cased.
void TestExamFile::tablesFromExamData()
{
    QFETCH(qint32, largeSize);
    QFETCH(qint32, alternateSize);
    QFETCH(QList<int>, rowsWithAlternative);
    // Starting from the built-in data keeps the bmp sizes of the picture rows known. Only the two
    // large-picture values and one title change, so any other difference in the tables comes from
    // makeGradeTables.
    ExamData data = builtInExamData();
    data.LargeBmpSize = largeSize;
    data.LargeBmpAlternateSize = alternateSize;
    data.Pages[0].PageTitle = QStringLiteral("<TITLE>Word 入门</TITLE>");
    const GradeTables tables = makeGradeTables(data);
    // Every row is checked, also those that must stay at 0, so an alternative size given to one
    // row too many fails too. Row 4 is element 3 of the array.
    for (int row = 1; row <= ExamTableRows; ++row)
        QCOMPARE(tables.PictureTable[size_t(row - 1)].BmpAlternateSize,
                 rowsWithAlternative.contains(row) ? alternateSize : 0);
    QCOMPARE(tables.PageTable[0].PageTitle, QStringLiteral("<title>word 入门</title>"));
    // The neighbouring row keeps its built-in title, so the change to page 1 has not spread.
    QCOMPARE(tables.PageTable[1].PageTitle, QStringLiteral("<title>中央处理器的发展</title>"));
}

// The written file holds the built-in tables, is UTF-8 and commented in both languages.
void TestExamFile::writeExamData()
{
    QTemporaryDir dir;
    const labtest::ToolRun run =
        labtest::runTool(QStringLiteral("check"), {QStringLiteral("--write-exam-data"),
                                                   QStringLiteral("--folder"), dir.path()});
    const QString path = dir.filePath(QStringLiteral("exam.ini"));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("已写出 %1\n").arg(path));
    // A folder without exam.ini is graded by the built-in tables too, so equality alone does not
    // show that the entries were written. The text checks below do that.
    QCOMPARE(tableText(loadGradeTables(dir.path())), tableText(makeGradeTables()));
    const QString text = QString::fromUtf8(labtest::readAll(path));
    QVERIFY(text.contains(QStringLiteral("保存方式")));
    QVERIFY(text.contains(QStringLiteral("the save form asked for")));
    // The line feed in front ties the entry to the start of a line, so the same words inside a
    // comment line would not match. The text also fixes the order of the four entries and the bare
    // LF line ends.
    QVERIFY(text.contains(QStringLiteral(
        "\nPage4.SaveKind=1\nPage4.TxtSize=1759\nPage4.MhtSize=56869\nPage4.Title=<title>"
        "计算机网络基础</title>\n")));
    QVERIFY(text.contains(QStringLiteral("\nExamSubjectText=计算机文化基础期末考试\n")));
}

void TestExamFile::writeExamDataRefused_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1" stands for the folder
    QTest::addColumn<QString>("staffFile");     // the staff's own exam.ini, if any
    QTest::addColumn<QString>("err");
    QTest::newRow("exam.ini exists")
        << QStringList{QStringLiteral("--write-exam-data"), QStringLiteral("--folder"),
                       QStringLiteral("%1")}
        << QStringLiteral("exam.ini")
        << QStringLiteral("check: Path/File access error: %1/exam.ini (exists already; move it "
                          "away to write the defaults)\n");
    // A different spelling of the name counts as the same file, and the message gives the name as
    // it stands in the folder. On a file system that tells case apart, the listing check in the
    // test also shows that no second exam.ini was put beside it.
    QTest::newRow("EXAM.INI exists")
        << QStringList{QStringLiteral("--write-exam-data"), QStringLiteral("--folder"),
                       QStringLiteral("%1")}
        << QStringLiteral("EXAM.INI")
        << QStringLiteral("check: Path/File access error: %1/EXAM.INI (exists already; move it "
                          "away to write the defaults)\n");
    QTest::newRow("with --batch")
        << QStringList{QStringLiteral("--batch"), QStringLiteral("--write-exam-data"),
                       QStringLiteral("--folder"), QStringLiteral("%1")}
        << QString()
        << QStringLiteral("check: Invalid argument: --batch (use --verify [--folder DIR], "
                          "--write-exam-data [--folder DIR] or --measure-reference DIR, alone)\n");
    // Both options are valid alone but exclude each other, so the message quotes them together
    // with the folder. In the row above only --batch is quoted, the one that fits none of the
    // three uses.
    QTest::newRow("with --measure-reference")
        << QStringList{QStringLiteral("--write-exam-data"), QStringLiteral("--measure-reference"),
                       QStringLiteral("%1")}
        << QString()
        << QStringLiteral("check: Invalid argument: --write-exam-data --measure-reference %1 (use "
                          "--verify [--folder DIR], --write-exam-data [--folder DIR] or "
                          "--measure-reference DIR, alone)\n");
    QTest::newRow("no such folder")
        << QStringList{QStringLiteral("--write-exam-data"), QStringLiteral("--folder"),
                       QStringLiteral("%1/missing")}
        << QString() << QStringLiteral("check: Path not found: %1/missing/exam.ini\n");
}

// The staff's own exam.ini is never written over; nothing is written on a refusal.
void TestExamFile::writeExamDataRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, staffFile);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exam.ini"));
    if (!staffFile.isEmpty())
        labtest::writeFile(dir.filePath(staffFile), "Page1.TxtSize=1\r\n");
    // The marker is replaced in place because most arguments do not hold it, and QString::arg
    // would print a warning for each of those.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), dir.path());
    const labtest::ToolRun run = labtest::runTool(QStringLiteral("check"), arguments);
    QCOMPARE(run.err, err.replace(QStringLiteral("%1"), dir.path()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    // The exact file list catches an additional file under any name, not just an exam.ini.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             staffFile.isEmpty() ? QStringList() : QStringList{staffFile});
    if (!staffFile.isEmpty())
        QCOMPARE(labtest::readAll(dir.filePath(staffFile)), QByteArray("Page1.TxtSize=1\r\n"));
}

// A folder of reference files made as the examinees must save them, named by row number.
void TestExamFile::measureReference()
{
    QTemporaryDir dir;
    const QString ref = dir.path();
    writeSized(joinPath(ref, QStringLiteral("vexa1.txt")), 812);
    writeSized(joinPath(ref, QStringLiteral("vexa1.mht")), 61234);
    // The title is followed by another tag on the same line. The expected entry ends at the
    // closing tag and has its tags in lower case, while the blank inside the title stays.
    labtest::writeFile(joinPath(ref, QStringLiteral("vexa1.htm")),
                       pageWithTitle(QStringLiteral("<TITLE>校本 网页</TITLE><meta charset=gbk>")));
    labtest::writeFile(joinPath(ref, QStringLiteral("vexa14.html")),
                       sample::ansiLines({QStringLiteral("<html><body>no title</body></html>")}));
    // A page saved in UTF-8 is read as GBK, by the grader as here.
    const QByteArray utf8Title = QStringLiteral("网页").toUtf8();
    labtest::writeFile(joinPath(ref, QStringLiteral("vexa20.htm")),
                       QByteArray("<html><title>") + utf8Title + "</title></html>\r\n");
    writeSized(joinPath(ref, QStringLiteral("picture3.bmp")), 180054);
    // An empty file is still a measured one: it gives Picture3.GifSize=0 instead of being left
    // out.
    writeSized(joinPath(ref, QStringLiteral("picture3.gif")), 0);
    writeSized(joinPath(ref, QStringLiteral("picture12.jpg")), 20480);
    // The leading zero makes this a name that no row has. It must be reported as left out and must
    // not be taken for page 1, whose text size stays 812.
    writeSized(joinPath(ref, QStringLiteral("vexa01.txt")), 5);
    // Browsers put a folder like this beside a complete page. The expected lines do not mention
    // it, so it is passed over silently, unlike the misnamed file.
    QVERIFY(QDir(ref).mkdir(QStringLiteral("vexa1.files")));

    const labtest::ToolRun run =
        labtest::runTool(QStringLiteral("check"), {QStringLiteral("--measure-reference"), ref});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // Rows come in numeric order, Picture3 before Picture12, and not in the order of the file
    // names as text. The additional parentheses are needed because the commas within the braces
    // would otherwise split the macro's arguments.
    QCOMPARE(run.outLines(),
             (QStringList{
                 QStringLiteral("; exam.ini entries measured from %1").arg(ref),
                 QStringLiteral("; 量自 %1 的参考网页与图片；SaveKind 与 FormatCode 须另行填写")
                     .arg(ref),
                 QStringLiteral("; SaveKind and FormatCode are not measured: set them by hand"),
                 QStringLiteral("; not a reference file name, left out: vexa01.txt"),
                 QStringLiteral("Page1.TxtSize=812"),
                 QStringLiteral("Page1.MhtSize=61234"),
                 QStringLiteral("Page1.Title=<title>校本 网页</title>"),
                 QStringLiteral("Page14.Title="),
                 QStringLiteral("; vexa20.htm is UTF-8 text; the grader reads saved pages as GBK, "
                                "so its title is given as GBK reads it"),
                 QStringLiteral("Page20.Title=<title>") + fromAnsi(utf8Title) +
                     QStringLiteral("</title>"),
                 QStringLiteral("Picture3.BmpSize=180054"),
                 QStringLiteral("Picture3.GifSize=0"),
                 QStringLiteral("Picture12.JpgSize=20480"),
             }));
}

// The printed lines are an exam.ini that grades the reference files themselves in full.
void TestExamFile::measuredLinesReadBack()
{
    QTemporaryDir dir;
    const QString ref = joinPath(dir.path(), QStringLiteral("ref"));
    // The reference files get a folder of their own, so that the exam.ini written beside it later
    // is not among the measured files.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ref")));
    writeSized(joinPath(ref, QStringLiteral("vexa2.txt")), 3000);
    labtest::writeFile(joinPath(ref, QStringLiteral("vexa2.htm")),
                       pageWithTitle(QStringLiteral("<title>Our Own Page</title>")));
    writeSized(joinPath(ref, QStringLiteral("picture5.jpg")), 7777);
    // The namespace is needed: inside this class the bare name means the test slot, which takes no
    // folder.
    const QStringList lines = check::measureReference(ref);
    labtest::writeFile(joinPath(dir.path(), QStringLiteral("exam.ini")),
                       (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    const GradeTables tables = loadGradeTables(dir.path());
    const PageRow &page = tables.PageTable[1];
    QCOMPARE(page.TxtSize, 3000);
    QCOMPARE(page.PageTitle, QStringLiteral("<title>our own page</title>"));
    QCOMPARE(page.MhtSize, 57129); // not measured: the built-in value stays
    // Page 2 is element 1 of the table. Its page file and its text save both earn the full 4
    // against the same row, so measuring both kinds of file for one row does not make them
    // contradict each other.
    QCOMPARE(int(PageFileGrade(ref, QStringLiteral("vexa"), QStringLiteral("vexa2.htm"), page)), 4);
    QCOMPARE(int(PageFileGrade(ref, QStringLiteral("vexa"), QStringLiteral("vexa2.txt"), page)), 4);
    QCOMPARE(tables.PictureTable[4].JpgSize, 7777);
}

void TestExamFile::measureReferenceFails_data()
{
    QTest::addColumn<QStringList>("files"); // name@title-line, or name for an empty file
    QTest::addColumn<QString>("err");       // "%1" stands for the folder
    QTest::newRow("title over two lines")
        << QStringList{QStringLiteral("vexa3.htm@<title>操作系统")}
        << QStringLiteral("check: Invalid argument: %1/vexa3.htm (its first line with <title> "
                          "holds no </title> after it: put the whole title element on one line)\n");
    // The two messages are alternatives separated by a bar. One call of arg fills in the folder in
    // both, since it replaces every occurrence of the marker, and the split comes after that.
    QTest::newRow("two page files for a row")
        << QStringList{QStringLiteral("vexa3.htm@<title>a</title>"),
                       QStringLiteral("vexa3.html@<title>a</title>")}
        << QStringLiteral("check: Invalid argument: %1/vexa3.htm (a second page file for its row: "
                          "keep one of the .htm and the .html)\n|"
                          "check: Invalid argument: %1/vexa3.html (a second page file for its "
                          "row: keep one of the .htm and the .html)\n");
    // A misnamed file beside real ones is only left out with a remark. When nothing else is there,
    // the whole call fails instead of printing an empty set of entries.
    QTest::newRow("no reference file")
        << QStringList{QStringLiteral("notes.txt")}
        << QStringLiteral("check: File not found: %1 (no reference file in it: vexa1.txt, "
                          "vexa1.mht, vexa1.htm … vexa20.html, picture1.bmp … picture20.gif)\n");
    QTest::newRow("no such folder") << QStringList{QStringLiteral("-")}
                                    << QStringLiteral("check: Path not found: %1/missing (no "
                                                      "such folder)\n");
}

void TestExamFile::measureReferenceFails()
{
    QFETCH(QStringList, files);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QString ref = dir.path();
    for (const QString &file : files) {
        // The dash is no file name: it points the tool at a folder that is never created.
        if (file == QLatin1String("-")) {
            ref = dir.filePath(QStringLiteral("missing"));
            continue;
        }
        // For "vexa3.htm@<title>操作系统" the position is 9: the nine characters before it are the
        // name, the rest is the title line. Without the sign it is -1, for which left() returns
        // the whole text, so "notes.txt" becomes an empty file of that name.
        const qsizetype at = file.indexOf(QLatin1Char('@'));
        labtest::writeFile(dir.filePath(file.left(at)),
                           at < 0 ? QByteArray() : pageWithTitle(file.mid(at + 1)));
    }
    const labtest::ToolRun run =
        labtest::runTool(QStringLiteral("check"), {QStringLiteral("--measure-reference"), ref});
    // Of two files met in listing order, either may be the second one.
    QVERIFY2(err.arg(dir.path()).split(QLatin1Char('|')).contains(run.err), qPrintable(run.err));
    // A failure prints no entries at all, so a script that redirects the output cannot end up with
    // half an exam.ini.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
}

// The tests start programs but open no window, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestExamFile)
#include "tst_examfile.moc"
