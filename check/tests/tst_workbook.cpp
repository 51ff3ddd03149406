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
#include <cfloat>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;
using labtest::XlsxSheet;
using namespace Qt::StringLiterals;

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

// The row of `sheet` whose first cell is `label`, -1 when none is.
int rowOf(const XlsxSheet &sheet, const QString &label)
{
    for (int r = 0; r < 400; ++r) {
        if (sheet.at(r, 0).present && sheet.at(r, 0).value == label)
            return r;
    }
    return -1;
}

// The exam number column of sheet 成绩 mapped to the row's total.
QHash<QString, double> totalsOf(const XlsxSheet &scores)
{
    int column = 0;
    while (column < 60 && scores.at(0, column).value != QStringLiteral("总分"))
        ++column;
    QHash<QString, double> totals;
    for (int r = 2; scores.at(r, 0).present; ++r)
        totals.insert(scores.at(r, 0).value, scores.at(r, column).number);
    return totals;
}

// A process id that is no process's: a child that has ended and been waited for.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

using Totals = QHash<QString, double>;
Q_DECLARE_METATYPE(Totals)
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
    void rowsInAnyOrder_data();
    void rowsInAnyOrder();
    void totalUnderWeights_data();
    void totalUnderWeights();
    void printLayout_data();
    void printLayout();
    void longPageHeader();
    void chartRanges();
    void hints_data();
    void hints();
    void histogramBins_data();
    void histogramBins();
    void typingCellFinite_data();
    void typingCellFinite();
    void mergedMailScores();
    void mailResultsState_data();
    void mailResultsState();
    void leftoversRemoved_data();
    void leftoversRemoved();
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

void TestWorkbook::rowsInAnyOrder_data()
{
    // Each row: "<exam number> <name> <true/false items>"; the names in the sheet's order;
    // the column of 总分.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("sheetOrder");
    QTest::addColumn<int>("totalColumn");
    QTest::newRow("in order") << QStringList{u"010001 甲 10"_s, u"010002 乙 10"_s}
                              << QStringList{u"甲"_s, u"乙"_s} << 28;
    QTest::newRow("one out of order")
        << QStringList{u"010002 乙 10"_s, u"010003 丙 10"_s, u"010001 甲 10"_s}
        << QStringList{u"甲"_s, u"乙"_s, u"丙"_s} << 28;
    QTest::newRow("equal numbers keep their order")
        << QStringList{u"010002 乙 10"_s, u"010001 甲 10"_s, u"010002 丁 10"_s}
        << QStringList{u"甲"_s, u"乙"_s, u"丁"_s} << 28;
    QTest::newRow("a wider row after the first")
        << QStringList{u"010001 甲 10"_s, u"010002 乙 12"_s} << QStringList{u"甲"_s, u"乙"_s} << 30;
    QTest::newRow("a narrower row")
        << QStringList{u"010001 甲 10"_s, u"010002 乙 8"_s} << QStringList{u"甲"_s, u"乙"_s} << 28;
}

// Rows given to the book in any order end up sorted by exam number, every total in the
// column of the widest row.
void TestWorkbook::rowsInAnyOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, sheetOrder);
    QFETCH(int, totalColumn);
    QTemporaryDir dir;
    const QString path = checkXlsx(dir.path());
    {
        ScoreBook book(path);
        for (const QString &line : given) {
            const QStringList fields = line.split(u' ');
            ScoreRow row;
            row.examNumber = fields[0];
            row.name = fields[1];
            for (int i = 0; i < fields[2].toInt(); ++i)
                row.trueFalse.append(i % 2 == 0);
            row.choice = QList<bool>(10, true);
            row.scores = {10, 6, 4, 2};
            book.add(row);
        }
        book.save();
    }
    const QList<XlsxSheet> sheets = labtest::readXlsx(path);
    QVERIFY(!sheets.isEmpty());
    const XlsxSheet &scores = sheets[0];
    QCOMPARE(scores.at(0, totalColumn).value, u"总分"_s);
    for (qsizetype r = 0; r < sheetOrder.size(); ++r) {
        QCOMPARE(scores.at(int(r) + 2, 1).value, sheetOrder[r]);
        QVERIFY(scores.at(int(r) + 2, totalColumn).present);
        QVERIFY(!scores.at(int(r) + 2, totalColumn).text);
    }
    QVERIFY(!scores.at(int(sheetOrder.size()) + 2, 0).present);
}

void TestWorkbook::totalUnderWeights_data()
{
    QTest::addColumn<QByteArray>("examIni"); // empty: no exam.ini
    QTest::addColumn<Totals>("totals");
    // Worked out by hand from the rows of summaryByHand.
    QTest::newRow("built-in weights")
        << QByteArray() << Totals{{u"010001"_s, 61}, {u"020002"_s, 28.5}, {u"030003"_s, 32}};
    // 010001: 2·1 + 2·3 + 85·0.5 + 6·0 + 6·1 + 6·10 = 116.5
    // 020002: 1·1 + 0 + 12.5·0.5 + 0 + 6 + 0 = 13.25
    // 030003: 12·1 + 0 + 0 + 0 + 0 + 4·10 = 52
    QTest::newRow("weights of exam.ini, typing without a limit")
        << QByteArray("Total.TrueFalseItem=1\nTotal.ChoiceItem=3\nTotal.TypingCharacter=0.5\n"
                      "total.typingmax = 0\nTotal.IE1=0\nTotal.IE2=1\nTotal.OE1=10\n")
        << Totals{{u"010001"_s, 116.5}, {u"020002"_s, 13.25}, {u"030003"_s, 52}};
    // The typing limit: 85·1 capped at 7.
    QTest::newRow("typing limit") << QByteArray("Total.TypingCharacter=1\nTotal.TypingMax=7\n")
                                  << Totals{{u"010001"_s, 8 + 7 + 36},
                                            {u"020002"_s, 2 + 7 + 24},
                                            {u"030003"_s, 24 + 0 + 8}};
}

// 总分 of every row and its mean, lowest and highest in 统计, by the weights of exam.ini.
void TestWorkbook::totalUnderWeights()
{
    QFETCH(QByteArray, examIni);
    QFETCH(Totals, totals);
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA(), examineeB(), examineeC()});
    if (!examIni.isEmpty())
        labtest::writeFile(joinPath(dir.path(), u"exam.ini"_s), examIni);
    const QByteArray before = [&] {
        RunGrading(dir.path(), makeGradeTables());
        return labtest::readAll(checkXls(dir.path()));
    }();
    RunGrading(dir.path(), loadGradeTables(dir.path()));
    QCOMPARE(labtest::readAll(checkXls(dir.path())), before); // check.xls knows no weights
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    QCOMPARE(totalsOf(book[0]), totals);
    const int r = rowOf(book[1], u"总分"_s);
    QVERIFY(r > 0);
    double sum = 0;
    for (const double t : totals)
        sum += t;
    const QList<double> values = totals.values();
    QVERIFY(qAbs(book[1].at(r, 1).number - sum / 3) < 1e-9);
    QCOMPARE(book[1].at(r, 2).number, *std::min_element(values.begin(), values.end()));
    QCOMPARE(book[1].at(r, 3).number, *std::max_element(values.begin(), values.end()));
}

void TestWorkbook::printLayout_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("titles"); // the rows and columns on every page
    QTest::newRow("scores") << u"成绩"_s << u"'成绩'!$A:$B,'成绩'!$1:$2"_s;
    QTest::newRow("summary") << u"统计"_s << QString();
    QTest::newRow("merged") << u"合并成绩"_s << u"'合并成绩'!$A:$B,'合并成绩'!$1:$2"_s;
    QTest::newRow("skipped") << u"未批阅"_s << u"'未批阅'!$A:$A,'未批阅'!$1:$1"_s;
}

// Every sheet prints landscape, one page wide, the exam's name and the date at the top of each
// page, its number at the bottom, the header rows and the name columns repeated.
void TestWorkbook::printLayout()
{
    QFETCH(QString, sheet);
    QFETCH(QString, titles);
    QTemporaryDir dir;
    ScoreRow row;
    row.examNumber = u"010001"_s;
    row.name = u"张伟"_s;
    row.trueFalse = {true};
    row.scores = {10, 6, 6, 6};
    ScoreBookSettings settings;
    settings.examName = u"信息技术 A&B 期中"_s;
    settings.date = QDate(2026, 6, 30);
    settings.mail = MailResults{u"oe2.xls"_s, {}, {{u"010001"_s, 2, 2, 2, u"a.eml"_s}}, {}};
    settings.skipped = {{u"010002李娜"_s, u"File not found: email.db"_s}};
    const QString path = checkXlsx(dir.path());
    WriteScoreWorkbook(path, {row}, settings);
    const QList<XlsxSheet> book = labtest::readXlsx(path);
    QCOMPARE(book.size(), 4);
    const auto found =
        std::find_if(book.begin(), book.end(), [&](const XlsxSheet &s) { return s.name == sheet; });
    QVERIFY(found != book.end());
    const labtest::XlsxPrint &print = found->print;
    QCOMPARE(print.orientation, u"landscape"_s);
    QVERIFY(print.fitToPage);
    QCOMPARE(print.fitToWidth, 1);
    QCOMPARE(print.fitToHeight, 0);
    QCOMPARE(print.header, u"&C信息技术 A&&B 期中  "_s + sheet + u"  2026-06-30"_s);
    QCOMPARE(print.footer, u"&C第 &P 页，共 &N 页"_s);
    QCOMPARE(print.titles, titles);
}

// A page header longer than the library takes is cut short instead of failing the workbook.
void TestWorkbook::longPageHeader()
{
    QTemporaryDir dir;
    ScoreBookSettings settings;
    settings.examName = QString(200, QChar(u'考')) + u"&"_s;
    const QString path = checkXlsx(dir.path());
    WriteScoreWorkbook(path, {}, settings);
    const QList<XlsxSheet> book = labtest::readXlsx(path);
    QCOMPARE(book.size(), 2);
    const QString header = book[0].print.header;
    QVERIFY(header.startsWith(u"&C考考考"_s));
    QVERIFY(header.endsWith(QChar(0x2026)));
    QVERIFY(header.toUtf8().size() <= 255);
    // The exam's name from exam.ini is cut before it: the date stays in the header.
    ExamData data = builtInExamData();
    data.ExamSubjectText = QString(100, QChar(u'考'));
    QCOMPARE(data.examTitle().size(), 60);
    QVERIFY(data.examTitle().endsWith(QChar(0x2026)));
}

// The charts of 统计 draw the tables beside them: the histograms their bins, the bar chart
// the share column of the items.
void TestWorkbook::chartRanges()
{
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA(), examineeB(), examineeC()});
    RunGrading(dir.path(), makeGradeTables());
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    const XlsxSheet &s = book[1];
    QCOMPARE(s.charts.size(), 3);
    const auto range = [](int column, int first, int last) {
        return u"'统计'!$%1$%2:$%1$%3"_s.arg(QChar(u'A' + column)).arg(first + 1).arg(last + 1);
    };
    struct Expected
    {
        const char16_t *title;
        const char16_t *kind;
        const char16_t *header; // the row above the table
        int valueColumn;
    };
    const Expected charts[] = {{u"总分分布", u"col", u"总分分数段", 1},
                               {u"客观题得分分布", u"col", u"客观题得分分数段", 1},
                               {u"各题答对比例", u"bar", u"题目", 3}};
    for (int i = 0; i < 3; ++i) {
        const labtest::XlsxChart &chart = s.charts[i];
        QCOMPARE(chart.title, QString::fromUtf16(charts[i].title));
        QCOMPARE(chart.kind, QString::fromUtf16(charts[i].kind));
        const int first = rowOf(s, QString::fromUtf16(charts[i].header)) + 1;
        QVERIFY(first > 0);
        int last = first;
        int people = 0;
        while (s.at(last + 1, 0).present)
            ++last;
        for (int r = first; r <= last; ++r)
            people += int(s.at(r, 1).number);
        QCOMPARE(chart.categories, QStringList{range(0, first, last)});
        QCOMPARE(chart.values, QStringList{range(charts[i].valueColumn, first, last)});
        if (i < 2)
            QCOMPARE(people, 3); // every examinee in one bar
        else
            QCOMPARE(last - first + 1, 22); // 判1 … 判12, 选1 … 选10
    }
}

void TestWorkbook::hints_data()
{
    QTest::addColumn<QList<bool>>("answers"); // one examinee each: right or wrong on item 1
    QTest::addColumn<QString>("hint");
    QTest::newRow("0 %") << QList<bool>{false, false, false} << u"全部为0，请核对答案文件"_s;
    QTest::newRow("100 %") << QList<bool>{true, true, true} << QString();
    QTest::newRow("in between") << QList<bool>{true, false, true} << QString();
    QTest::newRow("one examinee, wrong") << QList<bool>{false} << u"全部为0，请核对答案文件"_s;
    QTest::newRow("one examinee, right") << QList<bool>{true} << QString();
}

// Only an item nobody got right is flagged: a broken key makes everybody wrong, while an
// item everybody got right is an easy one.
void TestWorkbook::hints()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QString, hint);
    QList<ScoreRow> rows;
    for (const bool right : answers) {
        ScoreRow row;
        row.trueFalse = {right};
        row.choice = {right};
        rows.append(row);
    }
    const ScoreSummary summary = summarize(rows);
    for (const QString &label : {u"判1"_s, u"选1"_s}) {
        const auto item = std::find_if(summary.items.begin(), summary.items.end(),
                                       [&](const ItemFigures &f) { return f.label == label; });
        QVERIFY(item != summary.items.end());
        QCOMPARE(item->count, int(answers.size()));
        QCOMPARE(item->right, int(answers.count(true)));
        QCOMPARE(item->flag, hint);
    }
}

void TestWorkbook::histogramBins_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("0 to 100 in tens, the top in the last bar")
        << QList<double>{0, 9.99, 10, 55, 100} << 100.0 << 10.0
        << QList<int>{2, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    QTest::newRow("a value above the top widens the range")
        << QList<double>{3, 130} << 100.0 << 20.0 << QList<int>{1, 0, 0, 0, 0, 0, 1};
    QTest::newRow("all zero") << QList<double>{0, 0} << 0.0 << 0.1
                              << QList<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("the largest double")
        << QList<double>{DBL_MAX} << 40.0 << 2e307 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1};
}

void TestWorkbook::histogramBins()
{
    QFETCH(QList<double>, values);
    QFETCH(double, top);
    QFETCH(double, width);
    QFETCH(QList<int>, counts);
    const QList<ScoreBin> bins = histogram(values, top);
    QList<int> got;
    for (const ScoreBin &bin : bins) {
        got.append(bin.count);
        QVERIFY(std::isfinite(bin.from) && std::isfinite(bin.to));
    }
    QCOMPARE(got, counts);
    QVERIFY(qAbs(bins.first().to - bins.first().from - width) <= width * 1e-12);
}

void TestWorkbook::typingCellFinite_data()
{
    QTest::addColumn<QString>("typingLine");
    QTest::addColumn<double>("cell"); // what the workbook's typing cell reads
    QTest::newRow("the largest double")
        << u"1.7976931348623157E308 字"_s << Workbook::largestNumber();
    QTest::newRow("just above 1e15") << u"1000000000000001 字"_s << 1e15;
    QTest::newRow("1e15 and a half") << u"1000000000000000.5 字"_s << 1e15;
    QTest::newRow("15 digits") << u"123456789012345 字"_s << 123456789012345.0;
}

// check.xls writes the typing count to 15 digits; the workbook holds a finite number a
// spreadsheet reads back, never INF, and the summary stays finite.
void TestWorkbook::typingCellFinite()
{
    QFETCH(QString, typingLine);
    QFETCH(double, cell);
    QTemporaryDir dir;
    sample::Examinee a = examineeA();
    a.typingLine = typingLine;
    writeExam(dir.path(), {a, examineeB()});
    RunGrading(dir.path(), makeGradeTables());
    const QByteArray sheet = labtest::readAll(checkXls(dir.path()));
    QVERIFY(!sheet.contains("inf") && !sheet.contains("INF"));
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 2);
    const labtest::XlsxCell typing = book[0].at(2, 2 + 3 + 1 + 3 + 1); // 010001's
    QVERIFY(typing.present && !typing.text);
    QCOMPARE(typing.number, cell);
    for (const XlsxSheet &s : book) {
        for (auto it = s.cells.begin(); it != s.cells.end(); ++it) {
            QVERIFY2(it->text || std::isfinite(it->number), qPrintable(it.key()));
            QVERIFY2(!it->text || !it->value.contains(u"INF"_s), qPrintable(it.key()));
        }
    }
    const int r = rowOf(book[1], u"正确字数"_s);
    QCOMPARE(book[1].at(r, 3).number, cell);
    QVERIFY(std::isfinite(book[1].at(r, 1).number));
}

// With oe2.xls beside check.xls, 合并成绩 gives each examinee's scores with the best of their
// mails, and the total with the mail points; mails without an answer folder come last.
void TestWorkbook::mergedMailScores()
{
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA(), examineeB(), examineeC()});
    // Two mails of 010001 (the better counts), one of 020002 without a subject line, one of
    // an exam number no answer folder has, one whose sender had no "@".
    labtest::writeFile(joinPath(dir.path(), u"oe2.xls"_s),
                       toAnsi(u"010001\tcc\t 2 \tsubject\t 0 \tContent\t 2 \ta.eml\r\n"
                              "010001\tcc\t 2 \tsubject\t 2 \tContent\t 2 \tb.eml\r\n"
                              "020002\tcc\t 0 \tsubject\t无标题\tContent\t 2 \t张.eml\r\n"
                              "090009\tcc\t 2 \tsubject\t 2 \tContent\t 0 \tc.eml\r\n"
                              "错误\tcc\t 2 \tsubject\t 2 \tContent\t 2 \td.eml\r\n"_s));
    RunGrading(dir.path(), makeGradeTables());
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), 3);
    const XlsxSheet &m = book[2];
    QCOMPARE(m.name, u"合并成绩"_s);
    QCOMPARE(m.at(0, 10).value, u"总分"_s);
    struct Row
    {
        const char16_t *number;
        double subject; // -1: empty
        double content;
        double total;
        const char16_t *note;
    };
    // The check totals of summaryByHand (61, 28.5, 32) and a point per mail point.
    const Row rows[] = {
        {u"010001", 2, 2, 65, u"2 封邮件，取得分最高的 b.eml"},
        {u"020002", -1, 2, 30.5, u"邮件无主题行（张.eml）"},
        {u"030003", -1, -1, 32, u"oe2.xls 中没有此考号的邮件"},
        {u"090009", 2, 0, 2, u"没有此考号的答卷（c.eml）"},
        {u"错误", 2, 2, 4, u"发件人无考号（d.eml）"},
    };
    int r = 2;
    for (const Row &row : rows) {
        const QByteArray at = QString::fromUtf16(row.number).toUtf8();
        QCOMPARE(m.at(r, 0).value, QString::fromUtf16(row.number));
        QCOMPARE(m.at(r, 8).present, row.subject >= 0);
        if (row.subject >= 0)
            QCOMPARE(m.at(r, 8).number, row.subject);
        QCOMPARE(m.at(r, 9).present, row.content >= 0);
        if (row.content >= 0)
            QCOMPARE(m.at(r, 9).number, row.content);
        QVERIFY2(m.at(r, 10).number == row.total, at.constData());
        QCOMPARE(m.at(r, 11).value, QString::fromUtf16(row.note));
        ++r;
    }
    QVERIFY(!m.at(r, 0).present);
    QCOMPARE(m.at(2, 1).value, u"张伟"_s);
    QCOMPARE(m.at(2, 4).number, 85.0);
}

void TestWorkbook::mailResultsState_data()
{
    QTest::addColumn<int>("oe2");      // 0 none, 1 a folder under the name, 2 an empty file
    QTest::addColumn<QString>("said"); // how 统计 begins its line 邮件成绩
    QTest::addColumn<int>("sheets");
    QTest::newRow("no oe2.xls") << 0 << u"未合并：阅卷时没有 oe2.xls"_s << 2;
    QTest::newRow("oe2.xls unreadable") << 1 << u"未合并：无法读取 "_s << 2;
    QTest::newRow("oe2.xls of no mail") << 2 << u"已合并到「合并成绩」"_s << 3;
}

// Whatever lies under the name oe2.xls, the grading ends and 统计 says what became of the
// mail results.
void TestWorkbook::mailResultsState()
{
    QFETCH(int, oe2);
    QFETCH(QString, said);
    QFETCH(int, sheets);
    QTemporaryDir dir;
    writeExam(dir.path(), {examineeA()});
    const QString path = joinPath(dir.path(), u"oe2.xls"_s);
    if (oe2 == 1)
        QVERIFY(QDir(dir.path()).mkdir(u"oe2.xls"_s));
    else if (oe2 == 2)
        labtest::writeFile(path, {});
    QCOMPARE(RunGrading(dir.path(), makeGradeTables()), 1);
    const QList<XlsxSheet> book = labtest::readXlsx(checkXlsx(dir.path()));
    QCOMPARE(book.size(), sheets);
    const int r = rowOf(book[1], u"邮件成绩"_s);
    QVERIFY(r >= 0);
    QVERIFY2(book[1].at(r, 1).value.startsWith(said), qPrintable(book[1].at(r, 1).value));
    if (sheets == 3)
        QCOMPARE(book[2].at(2, 11).value, u"oe2.xls 中没有此考号的邮件"_s);
}

void TestWorkbook::leftoversRemoved_data()
{
    QTest::addColumn<QString>("name"); // %1: a process id
    QTest::addColumn<int>("process");  // 0 ended, 1 living (this test's parent), 2 this one
    QTest::addColumn<bool>("folder");  // a folder under the name instead of a file
    QTest::addColumn<bool>("removed");
    QTest::newRow("of an ended run") << u"check.xlsx.%1.tmp"_s << 0 << false << true;
    QTest::newRow("of a living run") << u"check.xlsx.%1.tmp"_s << 1 << false << false;
    QTest::newRow("another workbook's") << u"oe2.xlsx.%1.tmp"_s << 0 << false << false;
    QTest::newRow("more after the name") << u"check.xlsx.%1.tmp.bak"_s << 0 << false << false;
    QTest::newRow("not a process id") << u"check.xlsx.%1x.tmp"_s << 0 << false << false;
    QTest::newRow("a leading zero") << u"check.xlsx.0%1.tmp"_s << 0 << false << false;
    QTest::newRow("a folder") << u"check.xlsx.%1.tmp"_s << 0 << true << false;
}

// A workbook removes the temporary files a stopped run of its kind left, and nothing else.
void TestWorkbook::leftoversRemoved()
{
    QFETCH(QString, name);
    QFETCH(int, process);
    QFETCH(bool, folder);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const long id = process == 0 ? long(endedProcess()) : long(::getppid());
    const QString leftover = joinPath(dir.path(), name.arg(id));
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir(name.arg(id)));
    else
        labtest::writeFile(leftover, "PK half a workbook");
    writeExam(dir.path(), {examineeA()});
    RunGrading(dir.path(), makeGradeTables());
    QVERIFY(QFile::exists(checkXlsx(dir.path())));
    QCOMPARE(QFileInfo::exists(leftover), !removed);
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
