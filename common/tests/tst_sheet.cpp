/*
 * Checks the text that NumberCell makes of numbers and the bytes that SheetWriter produces from
 * cells and rows. Cell text goes out in GBK with a tab after each cell and CR LF after each row.
 * The tests read this back after close(), after a writer was destroyed by an exception, and after
 * rows were made in memory and handed to a file sheet. The last two tests give the writer a path
 * it must refuse and check the LabError it throws.
 */
#include "LabError.h"
#include "Sheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using namespace lab;

class TestSheet : public QObject
{
    Q_OBJECT
private slots:
    void numberCells_data();
    void numberCells();
    void writesAnsiRows();
    void keepsWhatWasWrittenWhenARunStops();
    void integerCells_data();
    void integerCells();
    void memorySheetGivesTheFileBytes();
    void unopenableSheetNamesIt();
    void linkedSheetRefused();
};

void TestSheet::numberCells_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("cell");
    // A number that is not negative has a space where the minus sign would stand, and a space
    // follows each number: 6 gives " 6 ", -3 gives "-3 ".
    QTest::newRow("6") << 6.0 << u" 6 "_s;
    QTest::newRow("0") << 0.0 << u" 0 "_s;
    QTest::newRow("-3") << -3.0 << u"-3 "_s;
    QTest::newRow("no grouping") << 123456.0 << u" 123456 "_s;
    QTest::newRow("fraction") << 12.5 << u" 12.5 "_s;
    QTest::newRow("negative fraction") << -0.25 << u"-0.25 "_s;
    QTest::newRow("15 significant digits") << 1.0 / 3.0 << u" 0.333333333333333 "_s;
    // As a double the sum is about 0.30000000000000004; cut to 15 significant digits it is 0.3,
    // the trailing zeros dropped.
    QTest::newRow("rounded to 15 digits") << 0.1 + 0.2 << u" 0.3 "_s;
    QTest::newRow("small, no exponent") << 0.00001 << u" 0.00001 "_s;
    QTest::newRow("smaller") << 1.25e-7 << u" 0.000000125 "_s;
    // 1e15 has 16 digits, one more than the 15 significant ones, and must still come out whole and
    // without an exponent.
    QTest::newRow("large whole, no exponent") << 1e15 << u" 1000000000000000 "_s;
    QTest::newRow("large with fraction") << 123456789.125 << u" 123456789.125 "_s;
}

void TestSheet::integerCells_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("0") << qint64(0) << u" 0 "_s;
    QTest::newRow("one digit") << qint64(2) << u" 2 "_s;
    QTest::newRow("ten") << qint64(10) << u" 10 "_s;
    QTest::newRow("-1") << qint64(-1) << u"-1 "_s;
    // A double cannot hold this value: it would round to 9223372036854775808. The row fails if the
    // integer form ever goes through a double.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u" 9223372036854775807 "_s;
    // The magnitude of this value does not fit in a qint64, so code that negates it first and then
    // prints the digits would overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << u"-9223372036854775808 "_s;
}

void TestSheet::integerCells()
{
    QFETCH(qint64, value);
    QFETCH(QString, cell);
    QCOMPARE(NumberCell(value), cell);
}

void TestSheet::numberCells()
{
    QFETCH(double, value);
    QFETCH(QString, cell);
    QCOMPARE(NumberCell(value), cell);
    // Whole values must read the same through the integer form: 6.0 is compared again as 6, while
    // 12.5 becomes 12 in the cast and is passed over. The cast needs a value within the range of
    // qint64, so a larger row cannot be added here.
    if (value == qint64(value))
        QCOMPARE(NumberCell(qint64(value)), cell);
}

void TestSheet::writesAnsiRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.xls"_s);
    {
        // The old file has 500 bytes and the new sheet 18, so anything left of the old content
        // would show in the comparison. The block closes the file before the writer opens it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    SheetWriter sheet(path);
    sheet.cell(u"考号"_s);
    sheet.cell(NumberCell(qint64(2)));
    sheet.endRow();
    // write() adds text without the tab that cell() puts after it, so this row ends "a.eml" CR LF.
    sheet.write(u"a.eml"_s);
    sheet.endRow();
    sheet.close();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\xbf\xbc\xba\xc5\t 2 \t\r\na.eml\r\n"));
}

void TestSheet::keepsWhatWasWrittenWhenARunStops()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.xls"_s);
    try {
        // The writer lives inside the try block: the throw destroys it before the file is read
        // back. The unfinished row must then be in the file up to its last tab, without a CR LF.
        SheetWriter sheet(path);
        sheet.cell(u"head"_s);
        sheet.endRow();
        sheet.cell(u"010101"_s);
        throw LabError(ErrorKind::FileNotFound, u"answer.db"_s);
    } catch (const LabError &) {
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("head\t\r\n010101\t"));
}

namespace {

// Records what a sheet tells its listener, in order, with "<end>" standing for the end of a row,
// so that one list shows both cells and rows.
struct Cells : SheetRowListener
{
    QStringList told;
    void cell(const QString &text) override { told.append(text); }
    void endRow() override { told.append(u"<end>"_s); }
};

} // namespace

// Rows made in a memory sheet and written on into a file sheet give the bytes that writing the
// cells there gives, across the flushes of a long sheet; the listener of each hears its cells.
void TestSheet::memorySheetGivesTheFileBytes()
{
    QTemporaryDir dir;
    // Gives each row its own content, so a lost or swapped row shows: 7 gives "010007", the name,
    // " 3.5 " and "a.eml". The number is padded to four digits, which is enough for the 4000 rows.
    const auto writeRow = [](SheetWriter &sheet, int i) {
        sheet.cell(u"01%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        sheet.cell(u"孙磊"_s);
        sheet.cell(NumberCell(i * 0.5));
        sheet.write(u"a.eml"_s);
        sheet.endRow();
    };
    constexpr int Rows = 4000; // about 100 KB, past a flush
    {
        // Both file sheets end with this block, so their last buffered bytes are in the files
        // before these are read below.
        SheetWriter direct(dir.filePath(u"direct.xls"_s));
        SheetWriter handed(dir.filePath(u"handed.xls"_s));
        for (int i = 0; i < Rows; ++i) {
            writeRow(direct, i);
            SheetWriter memory{SheetWriter::InMemory{}};
            Cells cells;
            memory.setRowListener(&cells);
            writeRow(memory, i);
            // Four texts and one row end: text given to write() is told to the listener just like
            // a cell.
            QCOMPARE(cells.told.size(), 5);
            handed.writeBytes(memory.takeBytes());
            // takeBytes() hands the bytes over and leaves the sheet empty; otherwise a second call
            // would write the same row twice.
            QVERIFY(memory.takeBytes().isEmpty());
        }
        // A sheet made without a path or InMemory keeps no bytes, yet its listener still hears
        // each cell.
        SheetWriter nowhere;
        Cells cells;
        nowhere.setRowListener(&cells);
        writeRow(nowhere, 7);
        QCOMPARE(cells.told,
                 QStringList({u"010007"_s, u"孙磊"_s, u" 3.5 "_s, u"a.eml"_s, u"<end>"_s}));
        QVERIFY(nowhere.takeBytes().isEmpty());
    }
    QFile direct(dir.filePath(u"direct.xls"_s));
    QFile handed(dir.filePath(u"handed.xls"_s));
    QVERIFY(direct.open(QIODevice::ReadOnly));
    QVERIFY(handed.open(QIODevice::ReadOnly));
    const QByteArray bytes = direct.readAll();
    // Guards the test itself: with fewer or shorter rows the files could match without a flush
    // ever having happened.
    QVERIFY(bytes.size() > 64 * 1024);
    QVERIFY(bytes.contains("\t\xcb\xef\xc0\xda\t 3.5 \ta.eml\r\n"));
    QCOMPARE(handed.readAll(), bytes);
}

void TestSheet::unopenableSheetNamesIt()
{
    QTemporaryDir dir;
    try {
        // The path names an existing folder, which the system refuses to open for writing; its own
        // text for that must arrive in detail().
        SheetWriter sheet(dir.path());
        QFAIL("a folder was opened as a sheet");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QCOMPARE(e.item(), dir.path());
        QCOMPARE(e.detail(), u"Is a directory"_s);
    }
}

// A sheet under the name of a link is refused: the file it points to is never written.
void TestSheet::linkedSheetRefused()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"elsewhere.txt"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    const QString sheetPath = dir.filePath(u"oe2.xls"_s);
    // The link points to a file that exists, so a writer that followed it would empty or overwrite
    // "kept".
    QVERIFY(QFile::link(target, sheetPath));
    try {
        SheetWriter sheet(sheetPath);
        QFAIL("a sheet was written through a link");
    } catch (const LabError &e) {
        QCOMPARE(e.message(),
                 u"Path/File access error: %1 (a symbolic link, not followed)"_s.arg(sheetPath));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
}

QTEST_APPLESS_MAIN(TestSheet)
#include "tst_sheet.moc"
