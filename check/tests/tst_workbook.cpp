#include "CheckConstants.h"
#include "Grading.h"
#include "GradingFixture.h"
#include "PaperGrade.h"
#include "ScoreWorkbook.h"

#include "FileSystem.h"
#include "Workbook.h"
#include "XlsxCells.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;
using labtest::XlsxSheet;

namespace {

using ExamineeList = QList<sample::Examinee>;

QString checkXls(const QString &app)
{
    return joinPath(app, QStringLiteral("check.xls"));
}
QString checkXlsx(const QString &app)
{
    return joinPath(app, QStringLiteral("check.xlsx"));
}

// check.xls as rows of cells: GBK, a tab after every cell, CR LF after every row.
QList<QStringList> sheetRows(const QString &path)
{
    QList<QStringList> rows;
    for (const QString &line : fromAnsi(labtest::readAll(path)).split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        QStringList cells = line.split(QLatin1Char('\t'));
        cells.removeLast(); // after the last tab
        rows.append(cells);
    }
    return rows;
}

sample::Examinee renumbered(sample::Examinee e, const QString &examNumber)
{
    e.examNumber = examNumber;
    e.emailLines = sample::rightEmailLines(examNumber, QStringLiteral("exam.lab"));
    return e;
}

void writeExam(const QString &app, const ExamineeList &examinees)
{
    writeSmallKeys(app);
    for (const sample::Examinee &e : examinees)
        sample::writeExaminee(app, e, Key);
}

} // namespace

Q_DECLARE_METATYPE(ExamineeList)

class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void scoresMatchSheet_data();
    void scoresMatchSheet();
    void summaryByHand();
    void brokenKeyFlagged();
    void workbookFailureFailsRun_data();
    void workbookFailureFailsRun();
    void stoppedRunLeavesNoWorkbook();
    void fullDiskGivesSystemReason();
    void workbookAside_data();
    void workbookAside();
};

void TestWorkbook::scoresMatchSheet_data()
{
    QTest::addColumn<ExamineeList>("examinees");
    QTest::newRow("three kinds of row") << ExamineeList{examineeA(), examineeB(), examineeC()};
    QTest::newRow("leading zeros, listed out of order")
        << ExamineeList{renumbered(examineeA(), QStringLiteral("900001")),
                        renumbered(examineeB(), QStringLiteral("000040")),
                        renumbered(examineeC(), QStringLiteral("010040"))};
}

// Every cell of check.xls is in the workbook at the same place, its rows sorted by exam number:
// exam number and name as text, items, scores and counts as numbers, the subtotals filled.
void TestWorkbook::scoresMatchSheet()
{
    QFETCH(ExamineeList, examinees);
    QTemporaryDir dir;
    writeExam(dir.path(), examinees);
    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), int(examinees.size()));

    QList<QStringList> rows = sheetRows(checkXls(dir.path()));
    QCOMPARE(rows.size(), examinees.size() + 1);
    const QStringList header = rows.takeFirst();
    std::sort(rows.begin(), rows.end(),
              [](const QStringList &a, const QStringList &b) { return a[0] < b[0]; });

    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    const XlsxSheet &scores = book[0];
    QCOMPARE(scores.name, QStringLiteral("成绩"));
    for (int c = 0; c < header.size(); ++c) {
        QVERIFY(scores.at(0, c).text);
        QCOMPARE(scores.at(0, c).value, header[c]);
        QVERIFY(scores.at(1, c).text); // what the column is, in Chinese
    }
    QCOMPARE(scores.at(1, 25).value, QStringLiteral("网页题"));
    QCOMPARE(scores.at(1, 27).value, QStringLiteral("邮件设置"));
    qsizetype widest = header.size();
    for (const QStringList &cells : rows)
        widest = std::max(widest, cells.size());
    QCOMPARE(scores.at(0, int(widest)).value, QStringLiteral("总分"));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        for (int c = 0; c < 2; ++c) {
            const labtest::XlsxCell cell = scores.at(r + 2, c);
            QVERIFY2(cell.text, qPrintable(XlsxSheet::reference(r + 2, c)));
            QCOMPARE(cell.value, cells[c]);
            QCOMPARE(cell.format, QStringLiteral("@"));
        }
        int rightSinceSubtotal = 0;
        for (int c = 2; c < cells.size(); ++c) {
            const labtest::XlsxCell cell = scores.at(r + 2, c);
            QVERIFY2(cell.present && !cell.text, qPrintable(XlsxSheet::reference(r + 2, c)));
            if (cells[c] == QLatin1String(" ")) {
                QCOMPARE(cell.number, double(rightSinceSubtotal));
                rightSinceSubtotal = 0;
            } else {
                QCOMPARE(cell.number, cells[c].trimmed().toDouble());
                rightSinceSubtotal += cells[c] == QLatin1String("1") ? 1 : 0;
            }
        }
        for (int c = int(cells.size()); c < widest; ++c)
            QVERIFY(!scores.at(r + 2, c).present);
        QVERIFY(scores.at(r + 2, int(widest)).present); // the total
    }
    QVERIFY(!scores.at(int(rows.size()) + 2, 0).present);
    QCOMPARE(scores.frozen, QStringLiteral("C3"));
    QCOMPARE(scores.autoFilter,
             QStringLiteral("A2:") + XlsxSheet::reference(int(rows.size()) + 1, int(widest)));
}

// Three examinees whose figures are worked out here by hand from their rows in GradingFixture.h:
//   010001 判 1 0 1 (2)          选 1 1 0 (2)  85   6 6 6
//   020002 判 1 0 (1)            选 0 (0)      12.5 6 6 0
//   030003 判 1 x12 (12)         选 - (0)      0    0 0 4
// With the built-in weights (2 a right item, 0.2 a typed character up to 20, 2 an IE1, IE2 or
// OE1 point) their objective points are 8, 2 and 24, their totals 8 + 17 + 36 = 61,
// 2 + 2.5 + 24 = 28.5 and 24 + 0 + 8 = 32.
void TestWorkbook::summaryByHand()
{
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA(), examineeB(), examineeC()});
    RunGrading(dir.path(), makeGradeTables());
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    const XlsxSheet &s = book[1];
    QCOMPARE(s.name, QStringLiteral("统计"));
    QCOMPARE(s.at(1, 0).value, QStringLiteral("考生人数"));
    QCOMPARE(s.at(1, 1).number, 3.0);

    struct Figures
    {
        const char16_t *label;
        double mean, minimum, maximum;
    };
    const Figures columns[] = {
        {u"小计（判）", 5, 1, 12},
        {u"小计（选）", 2.0 / 3, 0, 2},
        {u"正确字数", 32.5, 0, 85},
        {u"IE1", 4, 0, 6},
        {u"IE2", 4, 0, 6},
        {u"OE1", 10.0 / 3, 0, 6},
        {u"客观题得分", 34.0 / 3, 2, 24},
        {u"总分", 121.5 / 3, 28.5, 61},
    };
    int r = 6;
    for (const Figures &f : columns) {
        QCOMPARE(s.at(r, 0).value, QString::fromUtf16(f.label));
        QVERIFY(qAbs(s.at(r, 1).number - f.mean) < 1e-9);
        QCOMPARE(s.at(r, 2).number, f.minimum);
        QCOMPARE(s.at(r, 3).number, f.maximum);
        ++r;
    }
    ++r;
    QCOMPARE(s.at(r, 3).value, QStringLiteral("答对比例"));
    ++r;
    struct Item
    {
        const char16_t *label;
        int count, right;
        const char16_t *flag;
    };
    // An item everybody got right is an easy one: no hint.
    const char16_t *everybody = u"";
    const char16_t *nobody = u"全部为0，请核对答案文件";
    const Item items[] = {
        {u"判1", 3, 3, everybody},  {u"判2", 3, 1, u""},        {u"判3", 2, 2, everybody},
        {u"判4", 1, 1, everybody},  {u"判5", 1, 1, everybody},  {u"判6", 1, 1, everybody},
        {u"判7", 1, 1, everybody},  {u"判8", 1, 1, everybody},  {u"判9", 1, 1, everybody},
        {u"判10", 1, 1, everybody}, {u"判11", 1, 1, everybody}, {u"判12", 1, 1, everybody},
        {u"选1", 2, 1, u""},        {u"选2", 1, 1, everybody},  {u"选3", 1, 0, nobody},
        {u"选4", 0, 0, u""},        {u"选5", 0, 0, u""},        {u"选6", 0, 0, u""},
        {u"选7", 0, 0, u""},        {u"选8", 0, 0, u""},        {u"选9", 0, 0, u""},
        {u"选10", 0, 0, u""},
    };
    for (const Item &item : items) {
        const QByteArray at = QString::fromUtf16(item.label).toUtf8();
        QCOMPARE(s.at(r, 0).value, QString::fromUtf16(item.label));
        QCOMPARE(s.at(r, 1).number, double(item.count));
        QCOMPARE(s.at(r, 2).number, double(item.right));
        QVERIFY2(s.at(r, 3).present == (item.count > 0), at.constData());
        if (item.count > 0) {
            QVERIFY(qAbs(s.at(r, 3).number - double(item.right) / item.count) < 1e-12);
            QCOMPARE(s.at(r, 3).format, QStringLiteral("0.0%"));
        }
        QCOMPARE(s.at(r, 4).value, QString::fromUtf16(item.flag));
        ++r;
    }
    QVERIFY(!s.at(r, 0).present);
}

// A true/false key cut short after its first line holds no key: every
// true/false cell is 0, and the summary says so for every item.
void TestWorkbook::brokenKeyFlagged()
{
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA(), examineeB()});
    const QString key = joinPath(dir.path(), QStringLiteral("answer1.db"));
    // Cut short after its first line, as a copy broken off half way leaves it.
    const QByteArray whole = labtest::readAll(key);
    labtest::writeFile(key, whole.left(whole.indexOf("\r\n") + 2));
    RunGrading(dir.path(), makeGradeTables());

    for (const QStringList &row : sheetRows(checkXls(dir.path())).mid(1)) {
        const QStringList trueFalse = row.mid(2, row.indexOf(QStringLiteral(" ")) - 2);
        QVERIFY(!trueFalse.isEmpty());
        QCOMPARE(trueFalse.count(QStringLiteral("0")), trueFalse.size());
    }
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    const XlsxSheet &s = book[1];
    int first = 0;
    while (first < 100 && s.at(first, 0).value != QStringLiteral("判1"))
        ++first;
    for (int r = first; r < first + 3; ++r) { // 判1 to 判3
        QVERIFY(s.at(r, 0).value.startsWith(QStringLiteral("判")));
        QCOMPARE(s.at(r, 2).number, 0.0);
        QCOMPARE(s.at(r, 4).value, QStringLiteral("全部为0，请核对答案文件"));
    }
}

void TestWorkbook::workbookFailureFailsRun_data()
{
    QTest::addColumn<QString>("blocked"); // a folder stands under this name
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<bool>("sheetWritten");
    QTest::newRow("check.xlsx is a folder")
        << QStringLiteral("check.xlsx") << ErrorKind::DeleteFailed << false;
    QTest::newRow("the workbook cannot be created")
        << QStringLiteral("check.xlsx.%1.tmp").arg(QCoreApplication::applicationPid())
        << ErrorKind::WriteFailed << true;
}

// The run fails naming check.xlsx, as it fails for check.xls; nothing is left half-written.
void TestWorkbook::workbookFailureFailsRun()
{
    QFETCH(QString, blocked);
    QFETCH(ErrorKind, kind);
    QFETCH(bool, sheetWritten);
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA()});
    sample::makeFolders(joinPath(joinPath(dir.path(), blocked), QStringLiteral("inside")));

    QString item;
    QCOMPARE(failureOf([&] { RunGrading(dir.path(), makeGradeTables()); }, &item), int(kind));
    QCOMPARE(item, checkXlsx(dir.path()));
    QCOMPARE(labtest::readAll(checkXls(dir.path())),
             sheetWritten ? gbk(sheetHeader() + expectedRows().value(QStringLiteral("010001张伟")))
                          : QByteArray());
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(names, QStringList({QStringLiteral("answer1.db"), QStringLiteral("answer2.db"),
                                 QStringLiteral("check.xls"), blocked, QStringLiteral("result")}));
}

// The workbook of an earlier run does not stay beside the sheet of a run that stopped.
void TestWorkbook::stoppedRunLeavesNoWorkbook()
{
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA()});
    RunGrading(dir.path(), makeGradeTables());
    QVERIFY(QFile::exists(checkXlsx(dir.path())));
    sample::Examinee broken = examineeB();
    broken.writeEmail = false;
    sample::writeExaminee(dir.path(), broken, Key);
    QCOMPARE(failureOf([&] { RunGrading(dir.path(), makeGradeTables()); }),
             int(ErrorKind::FileNotFound));
    QVERIFY(!QFile::exists(checkXlsx(dir.path())));
}

// A workbook that does not fit on the disk fails with the system's reason, not the zip
// library's, and leaves nothing behind. /dev/full stands in for the full disk.
void TestWorkbook::fullDiskGivesSystemReason()
{
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        QSKIP("no writable /dev/full here");
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("check.xlsx"));
    Workbook book(path);
    const int sheet = book.addSheet(QStringLiteral("成绩"));
    for (int row = 0; row < 200; ++row)
        book.text(sheet, row, 0, QStringLiteral("010%1").arg(row, 3, 10, QLatin1Char('0')));
    const QString temporary =
        QStringLiteral("%1.%2.tmp").arg(path).arg(QCoreApplication::applicationPid());
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), temporary));
    try {
        book.save();
        QFAIL("a workbook written to a full disk was reported saved");
    } catch (const LabError &error) {
        QCOMPARE(int(error.kind()), int(ErrorKind::WriteFailed));
        QCOMPARE(error.item(), path);
        QCOMPARE(error.detail(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestWorkbook::workbookAside_data()
{
    QTest::addColumn<bool>("putInPlace");
    QTest::newRow("put in place") << true;
    QTest::newRow("dropped") << false;
}

// A workbook written aside leaves the earlier file alone until it is put in place, and takes
// its temporary file with it when it is dropped instead.
void TestWorkbook::workbookAside()
{
    QFETCH(bool, putInPlace);
    QTemporaryDir dir;
    const QString path = checkXlsx(dir.path());
    labtest::writeFile(path, "earlier workbook");
    {
        ScoreRow row;
        row.examNumber = QStringLiteral("010001");
        row.name = QStringLiteral("张伟");
        row.trueFalse = {true, false};
        row.scores = {10, 6};
        const std::unique_ptr<Workbook> book = WriteScoreWorkbookAside(path, {row});
        QCOMPARE(labtest::readAll(path), QByteArray("earlier workbook"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        if (putInPlace)
            book->replaceTarget();
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("check.xlsx")});
    if (!putInPlace) {
        QCOMPARE(labtest::readAll(path), QByteArray("earlier workbook"));
        return;
    }
    const QList<XlsxSheet> book = labtest::readXlsx(path);
    QCOMPARE(book.size(), 2);
    QCOMPARE(book[0].at(2, 0).value, QStringLiteral("010001"));
    QCOMPARE(book[0].at(2, 1).value, QStringLiteral("张伟"));
    QCOMPARE(book[0].at(2, 4).number, 1.0); // the true/false subtotal
    QCOMPARE(book[0].at(2, 7).number, 6.0); // after the empty choice items and their subtotal
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
