#include "TestFiles.h"
#include "XlsxCells.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "MailMark.h"
#include "MailSample.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lab;
using namespace lab::mail;
using labtest::XlsxSheet;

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
        QVERIFY(got.present);
        if (cell == NoSubjectCell) {
            QVERIFY(got.text);
            QCOMPARE(got.value, cell);
        } else {
            QVERIFY2(!got.text, qPrintable(XlsxSheet::reference(r, c)));
            QCOMPARE(got.number, cell.trimmed().toDouble());
        }
    }
    QCOMPARE(sheet.at(r, 4).value, cells.last());
    QCOMPARE(sheet.at(r, 5).value, notes);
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
};

// Every row of oe2.xls is in the workbook, in the same order, under a header.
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
    for (int c = 0; c < header.size(); ++c)
        QCOMPARE(sheet.at(0, c).value, header[c]);
    const QHash<QString, QString> notes = {
        {QStringLiteral("010003.eml"), QStringLiteral("主题为明文，需人工核对")},
        {QStringLiteral("010004.eml"), QStringLiteral("多个发件人行：teacher")},
        {QStringLiteral("010005.eml"), QStringLiteral("域名错未批")},
    };
    for (int r = 0; r < rows.size(); ++r)
        compareRow(sheet, r + 1, rows[r], notes.value(rows[r].last()));
    QVERIFY(!sheet.at(int(rows.size()) + 1, 4).present);
    QCOMPARE(sheet.frozen, QStringLiteral("A2"));
    QCOMPARE(sheet.autoFilter, QStringLiteral("A1:F6"));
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
    compareRow(book[0], 1, rows[0], notes);
}

QTEST_GUILESS_MAIN(TestMailWorkbook)
#include "tst_mailworkbook.moc"
