#include "TestFiles.h"
#include "XlsxCells.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "MailMark.h"
#include "MailSample.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace lab;
using namespace lab::mail;
using labtest::XlsxSheet;
using namespace Qt::StringLiterals;

namespace {

// oe2.xls as rows of cells: GBK, a tab after every cell but the last, CR LF after every row.
QList<QStringList> sheetRows(const QString &path)
{
    QList<QStringList> rows;
    for (const QString &line : fromAnsi(labtest::readAll(path)).split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty())
            rows.append(line.split(QLatin1Char('\t')));
    }
    return rows;
}

// Checks row `r` of the workbook against the oe2.xls row: the first sender cell as text, the
// three scores as numbers ("无标题" as text), the file name, and the notes.
void compareRow(const XlsxSheet &sheet, int r, const QStringList &cells, const QString &notes)
{
    const qsizetype senders = cells.size() - 7;
    QVERIFY(senders >= 0);
    const labtest::XlsxCell number = sheet.at(r, 0);
    QCOMPARE(number.present, senders > 0);
    if (senders > 0) {
        QVERIFY(number.text);
        QCOMPARE(number.value, cells[0]);
        QCOMPARE(number.format, QStringLiteral("@"));
    }
    for (int c = 1; c <= 3; ++c) {
        const QString &cell = cells[senders + 2 * c - 1];
        const labtest::XlsxCell got = sheet.at(r, c);
        QVERIFY(got.present || cell == NoSubjectCell);
        if (cell == NoSubjectCell) {
            QVERIFY(!got.present); // no score: empty, and the notes say why
        } else {
            QVERIFY2(!got.text, qPrintable(XlsxSheet::reference(r, c)));
            QCOMPARE(got.number, cell.trimmed().toDouble());
        }
    }
    QCOMPARE(sheet.at(r, 4).value, cells.last());
    QCOMPARE(sheet.at(r, 5).value, notes);
}

// The workbook row of the mail `fileName`, -1 when none is.
int rowOfMail(const XlsxSheet &sheet, const QString &fileName)
{
    for (int r = 2; sheet.at(r, 4).present; ++r) {
        if (sheet.at(r, 4).value == fileName)
            return r;
    }
    return -1;
}

void gradeInto(const QString &app)
{
    GradeMails(app, [](const QString &) {});
}

} // namespace

class TestMailWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void sampleMailsMatchSheet();
    void notesColumn_data();
    void notesColumn();
    void sortedByExamNumber();
    void leftoverRemoved();
};

// Every row of oe2.xls is in the workbook under two header rows, sorted by exam number (the
// rows without one last), and prints with the header rows and exam numbers on every page.
void TestMailWorkbook::sampleMailsMatchSheet()
{
    QTemporaryDir dir;
    sample::writeSampleMails(dir.path());
    gradeInto(dir.path());
    const QList<QStringList> rows = sheetRows(dir.path() + QStringLiteral("/oe2.xls"));
    QCOMPARE(rows.size(), 5);
    const QList<XlsxSheet> book = labtest::readXlsx(dir.path() + QStringLiteral("/oe2.xlsx"));
    QCOMPARE(book.size(), 1);
    const XlsxSheet &sheet = book[0];
    const QStringList header = {QStringLiteral("考号"),   QStringLiteral("抄送"),
                                QStringLiteral("主题"),   QStringLiteral("内容"),
                                QStringLiteral("文件名"), QStringLiteral("备注")};
    for (int c = 0; c < header.size(); ++c) {
        QCOMPARE(sheet.at(0, c).value, header[c]);
        QVERIFY(sheet.at(1, c).text && !sheet.at(1, c).value.isEmpty());
    }
    const QHash<QString, QString> notes = {
        {QStringLiteral("010003.eml"), QStringLiteral("主题为明文，需人工核对")},
        {QStringLiteral("010004.eml"),
         QStringLiteral("无主题行（oe2.xls 记为无标题）；多个发件人行：teacher")},
        {QStringLiteral("010005.eml"), QStringLiteral("域名错未批")},
    };
    for (const QStringList &row : rows) {
        const int r = rowOfMail(sheet, row.last());
        QVERIFY2(r >= 2, qPrintable(row.last()));
        compareRow(sheet, r, row, notes.value(row.last()));
    }
    QVERIFY(!sheet.at(int(rows.size()) + 2, 4).present);
    QStringList numbers;
    for (int r = 2; r < rows.size() + 2; ++r)
        numbers.append(sheet.at(r, 0).value);
    QCOMPARE(numbers, QStringList({u"010001"_s, u"010002"_s, u"010003"_s, u"010004"_s, u"错误"_s}));
    QCOMPARE(sheet.frozen, QStringLiteral("B3"));
    QCOMPARE(sheet.autoFilter, QStringLiteral("A2:F7"));
    QCOMPARE(sheet.print.orientation, u"landscape"_s);
    QVERIFY(sheet.print.fitToPage);
    QCOMPARE(sheet.print.fitToHeight, 0);
    QCOMPARE(sheet.print.titles, u"'邮件成绩'!$A:$A,'邮件成绩'!$1:$2"_s);
    QVERIFY(sheet.print.header.startsWith(u"&C计算机文化基础期末考试  邮件成绩  "_s));
    QCOMPARE(sheet.print.footer, u"&C第 &P 页，共 &N 页"_s);
}

void TestMailWorkbook::notesColumn_data()
{
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("notes");
    const QString subject = builtInExamSubject().line + QStringLiteral("\r\n");
    QTest::newRow("two sender lines")
        << QStringLiteral("From: a010007@exam.lab\r\nFrom: b010008@exam.lab\r\n") + subject
        << QStringLiteral("多个发件人行：b010008");
    QTest::newRow("no sender line") << subject << QString();
    QTest::newRow("no subject line") << QStringLiteral("From: a010007@exam.lab\r\n\r\nMDcx\r\n")
                                     << QStringLiteral("无主题行（oe2.xls 记为无标题）");
    QTest::newRow("a sender without @, then one with")
        << QStringLiteral(
               "From: nobody\r\nFrom: x010009@exam.lab\r\nSubject: 计算机文化基础期末考试\r\n")
        << QStringLiteral("域名错未批；主题为明文，需人工核对；多个发件人行：x010009");
}

void TestMailWorkbook::notesColumn()
{
    QFETCH(QString, mail);
    QFETCH(QString, notes);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ornel")));
    labtest::writeFile(dir.path() + QStringLiteral("/ornel/m.eml"), toAnsi(mail));
    gradeInto(dir.path());
    const QList<QStringList> rows = sheetRows(dir.path() + QStringLiteral("/oe2.xls"));
    QCOMPARE(rows.size(), 1);
    const QList<XlsxSheet> book = labtest::readXlsx(dir.path() + QStringLiteral("/oe2.xlsx"));
    QCOMPARE(book.size(), 1);
    compareRow(book[0], 2, rows[0], notes);
}

// The rows follow the exam numbers, whatever order the mails are listed in; mails of one
// number keep the order of oe2.xls; every score cell is a number or empty.
void TestMailWorkbook::sortedByExamNumber()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ornel")));
    const QString subject = builtInExamSubject().line + QStringLiteral("\r\n");
    const std::pair<const char *, QString> mails[] = {
        {"z.eml", QStringLiteral("From: a120003@exam.lab\r\n") + subject},
        {"y.eml", QStringLiteral("From: a000040@exam.lab\r\n")},
        {"x.eml", subject},
        {"w.eml", QStringLiteral("From: a120003@exam.lab\r\n")},
        {"v.eml", QStringLiteral("From: a010040@exam.lab\r\n") + subject},
    };
    for (const auto &[name, text] : mails)
        labtest::writeFile(dir.path() + QStringLiteral("/ornel/") + QLatin1StringView(name),
                           toAnsi(text));
    gradeInto(dir.path());
    const QList<QStringList> rows = sheetRows(dir.path() + QStringLiteral("/oe2.xls"));
    QCOMPARE(rows.size(), 5);
    const QList<XlsxSheet> book = labtest::readXlsx(dir.path() + QStringLiteral("/oe2.xlsx"));
    QCOMPARE(book.size(), 1);
    const XlsxSheet &sheet = book[0];
    // The listing order of the two 120003 mails, as oe2.xls has them.
    QStringList sameNumber;
    for (const QStringList &row : rows) {
        if (row.first() == QLatin1String("120003"))
            sameNumber.append(row.last());
    }
    const QStringList expected =
        QStringList{u"000040"_s, u"010040"_s, u"120003"_s, u"120003"_s, QString()};
    QStringList numbers, files;
    for (int r = 2; r < 7; ++r) {
        numbers.append(sheet.at(r, 0).value);
        files.append(sheet.at(r, 4).value);
        for (int c = 1; c <= 3; ++c)
            QVERIFY(!sheet.at(r, c).present || !sheet.at(r, c).text);
    }
    QCOMPARE(numbers, expected);
    QCOMPARE(files.mid(2, 2), sameNumber);
    QCOMPARE(files.last(), u"x.eml"_s);
}

// The temporary workbook a killed run left goes with the next run; one of a running process
// stays.
void TestMailWorkbook::leftoverRemoved()
{
    QTemporaryDir dir;
    sample::writeSampleMails(dir.path());
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString left = dir.path() + u"/oe2.xlsx.%1.tmp"_s.arg(ended);
    const QString living = dir.path() + u"/oe2.xlsx.%1.tmp"_s.arg(::getppid());
    labtest::writeFile(left, "PK half a workbook");
    labtest::writeFile(living, "PK being written");
    gradeInto(dir.path());
    QVERIFY(QFile::exists(dir.path() + u"/oe2.xlsx"_s));
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(living));
}

QTEST_GUILESS_MAIN(TestMailWorkbook)
#include "tst_mailworkbook.moc"
