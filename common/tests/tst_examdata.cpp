/*
 * Checks how exam.ini is read and written. parseExamData turns the bytes of a file into an
 * ExamData and a list of faults, loadExamData reads the file in a folder and throws the first
 * fault, examDataFaults returns the faults as a list, and examDataFileText writes a commented
 * file. The helpers valueOf and allEntries put an ExamData back into Key=value text, so the tests
 * can compare single entries or the whole data by the names used in the file. Fault texts are
 * compared in full, so rewording a message means changing its row here.
 */
#include "AnsiText.h"
#include "ExamData.h"
#include "LabError.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lab;

namespace {

const QString Path = QStringLiteral("/exam/exam.ini");

// The value of one entry of `data` as exam.ini writes it.
QString valueOf(const ExamData &data, const QString &key)
{
    // Rows count from 1 in the keys and from 0 in the arrays, so Page3 is Pages[2].
    for (int row = 1; row <= ExamTableRows; ++row) {
        const ExamPage &page = data.Pages[size_t(row - 1)];
        const ExamPicture &picture = data.Pictures[size_t(row - 1)];
        // Ties each key of a row to its field. A field added to the pages or pictures needs a line
        // here and its name in allEntries below.
        const std::pair<QString, QString> fields[] = {
            {pageKey(row, "SaveKind"), QString::number(page.SaveKind)},
            {pageKey(row, "TxtSize"), QString::number(page.TxtSize)},
            {pageKey(row, "MhtSize"), QString::number(page.MhtSize)},
            {pageKey(row, "Title"), page.PageTitle},
            {pictureKey(row, "FormatCode"), QString::number(picture.FormatCode)},
            {pictureKey(row, "BmpSize"), QString::number(picture.BmpSize)},
            {pictureKey(row, "JpgSize"), QString::number(picture.JpgSize)},
            {pictureKey(row, "GifSize"), QString::number(picture.GifSize)},
        };
        for (const auto &[name, value] : fields) {
            // The comparison is exact, so the tests pass keys in the spelling of pageKey and
            // pictureKey even where the file's letter case differs.
            if (name == key)
                return value;
        }
    }
    if (key == QLatin1String("LargeBmpSize"))
        return QString::number(data.LargeBmpSize);
    if (key == QLatin1String("LargeBmpAlternateSize"))
        return QString::number(data.LargeBmpAlternateSize);
    if (key == QLatin1String("ExamSubjectText"))
        return data.ExamSubjectText;
    if (key == QLatin1String("ExamName"))
        return data.ExamName;
    // Each weight entry holds a key and a pointer to the member it stands for. allEntries goes
    // through the same table, so a new weight there is picked up by both helpers.
    for (const WeightEntry &entry : WeightEntries) {
        if (key == QLatin1StringView(entry.key))
            return weightText(data.Weights.*entry.field);
    }
    // Not an empty text, because the row with the empty title expects exactly that, and a mistyped
    // key would then pass unnoticed.
    return QStringLiteral("<no such key>");
}

// Every entry of `data`, as "Key=value" lines in the order exam.ini writes them.
QStringList allEntries(const ExamData &data)
{
    QStringList keys;
    for (int row = 1; row <= ExamTableRows; ++row) {
        // The fields go row by row: Page1.SaveKind to Page1.Title, then Picture1.FormatCode to
        // Picture1.GifSize, then row 2.
        for (const char *field : {"SaveKind", "TxtSize", "MhtSize", "Title"})
            keys.append(pageKey(row, field));
        for (const char *field : {"FormatCode", "BmpSize", "JpgSize", "GifSize"})
            keys.append(pictureKey(row, field));
    }
    keys << QStringLiteral("LargeBmpSize") << QStringLiteral("LargeBmpAlternateSize")
         << QStringLiteral("ExamSubjectText") << QStringLiteral("ExamName");
    for (const WeightEntry &entry : WeightEntries)
        keys << QLatin1StringView(entry.key).toString();
    QStringList entries;
    for (const QString &key : keys)
        entries.append(key + QLatin1Char('=') + valueOf(data, key));
    return entries;
}

} // namespace

// exam.ini: each kind of entry, the settings-file rules, each kind of malformed entry, and the
// commented file that --write-exam-data writes.
class TestExamData : public QObject
{
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void malformed_data();
    void malformed();
    void everyFaultIsListed();
    void noFileGivesBuiltIns();
    void firstFaultIsThrown();
    void subjectLine_data();
    void subjectLine();
    void writtenFileReadsBack_data();
    void writtenFileReadsBack();
};

void TestExamData::entries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // the entry's value once the file is read

    // The built-in 730 must be there after parsing nothing, although the test itself does not fill
    // the ExamData.
    QTest::newRow("empty file keeps the built-in size")
        << QByteArray() << QStringLiteral("Page1.TxtSize") << QStringLiteral("730");
    QTest::newRow("missing entry keeps the built-in title")
        << QByteArray("Page1.TxtSize=1\r\n") << QStringLiteral("Page2.Title")
        << QStringLiteral("<title>中央处理器的发展</title>");
    QTest::newRow("size") << QByteArray("Page3.TxtSize=5000\r\n") << QStringLiteral("Page3.TxtSize")
                          << QStringLiteral("5000");
    QTest::newRow("spaces and tabs around both parts")
        << QByteArray("  Page3.MhtSize \t=  61000 \t\r\n") << QStringLiteral("Page3.MhtSize")
        << QStringLiteral("61000");
    // The key column keeps the normal spelling, as valueOf compares exactly; only the file has the
    // odd letter case.
    QTest::newRow("letter case of the key")
        << QByteArray("pAGE3.savekind=2\r\n") << QStringLiteral("Page3.SaveKind")
        << QStringLiteral("2");
    QTest::newRow("save kind 0") << QByteArray("Page3.SaveKind=0")
                                 << QStringLiteral("Page3.SaveKind") << QStringLiteral("0");
    // The last size accepted. The malformed rows hold its neighbour, 2147483648.
    QTest::newRow("largest size") << QByteArray("Picture10.BmpSize=2147483647")
                                  << QStringLiteral("Picture10.BmpSize")
                                  << QStringLiteral("2147483647");
    // Thirteen digits but a small value: a size is judged by its value and not by its length.
    QTest::newRow("leading zeros in a size")
        << QByteArray("Picture1.GifSize=0000000000042") << QStringLiteral("Picture1.GifSize")
        << QStringLiteral("42");
    QTest::newRow("row 20") << QByteArray("Page20.SaveKind=4\r\n")
                            << QStringLiteral("Page20.SaveKind") << QStringLiteral("4");
    QTest::newRow("format code") << QByteArray("Picture13.FormatCode=3")
                                 << QStringLiteral("Picture13.FormatCode") << QStringLiteral("3");
    QTest::newRow("UTF-8 title")
        << QStringLiteral("Page13.Title=<title>校本网页</title>\n").toUtf8()
        << QStringLiteral("Page13.Title") << QStringLiteral("<title>校本网页</title>");
    // The same title as in the row above in other bytes: nothing in the file announces the
    // encoding, so it has to be worked out from the content.
    QTest::newRow("GBK title") << toAnsi(QStringLiteral("Page13.Title=<title>校本网页</title>\r\n"))
                               << QStringLiteral("Page13.Title")
                               << QStringLiteral("<title>校本网页</title>");
    // Letter case is ignored in finding the title element but kept in the value.
    QTest::newRow("title as written, upper case kept")
        << QByteArray("Page1.Title=<TITLE>Word Basics</TITLE>") << QStringLiteral("Page1.Title")
        << QStringLiteral("<TITLE>Word Basics</TITLE>");
    // The spaces after </title> go with the trimming of the value; those inside the element belong
    // to the title and stay.
    QTest::newRow("title with inner spaces")
        << QByteArray("Page1.Title=<title> a  b </title>  ") << QStringLiteral("Page1.Title")
        << QStringLiteral("<title> a  b </title>");
    // A title may be empty, unlike a size or the subject text, whose empty values are faults.
    QTest::newRow("empty title") << QByteArray("Page1.Title=") << QStringLiteral("Page1.Title")
                                 << QString();
    // The literal needs no split after the mark, since P is not a hex digit and ends the escape.
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFPage1.TxtSize=9\r\n") << QStringLiteral("Page1.TxtSize")
        << QStringLiteral("9");
    QTest::newRow("LF line ends") << QByteArray("; c\nPage1.TxtSize=9\nPage1.MhtSize=8\n")
                                  << QStringLiteral("Page1.MhtSize") << QStringLiteral("8");
    // CR alone ends lines here, and the last entry has no line end at all. Were CR not seen as an
    // end, the whole file would be one comment.
    QTest::newRow("CR line ends") << QByteArray("; c\rPage1.TxtSize=9\rPage1.MhtSize=8")
                                  << QStringLiteral("Page1.MhtSize") << QStringLiteral("8");
    // Were a comment read as an entry, the size would be 1 or 2, and the indented x=y would be
    // reported as unknown.
    QTest::newRow("comments and blank lines")
        << QByteArray("; Page1.TxtSize=1\r\n# Page1.TxtSize=2\r\n\r\n  \t\r\n  ; x=y\r\n")
        << QStringLiteral("Page1.TxtSize") << QStringLiteral("730");
    QTest::newRow("large picture size")
        << QByteArray("LargeBmpSize=180054\r\n") << QStringLiteral("LargeBmpSize")
        << QStringLiteral("180054");
    // 0 is a proper value here, meaning that there is no alternative size.
    QTest::newRow("no alternative bmp size")
        << QByteArray("LargeBmpAlternateSize=0\r\n") << QStringLiteral("LargeBmpAlternateSize")
        << QStringLiteral("0");
    QTest::newRow("subject text in GBK")
        << toAnsi(QStringLiteral("ExamSubjectText = 信息技术期中考试\r\n"))
        << QStringLiteral("ExamSubjectText") << QStringLiteral("信息技术期中考试");
    QTest::newRow("exam name") << QStringLiteral("ExamName = 2026 年春季 信息技术期中\n").toUtf8()
                               << QStringLiteral("ExamName")
                               << QStringLiteral("2026 年春季 信息技术期中");
    QTest::newRow("built-in weight")
        << QByteArray() << QStringLiteral("Total.TrueFalseItem") << QStringLiteral("2");
    QTest::newRow("whole weight") << QByteArray("Total.OE1=10") << QStringLiteral("Total.OE1")
                                  << QStringLiteral("10");
    // 0.125 is an exact binary fraction, so it comes back digit for digit.
    QTest::newRow("weight with decimals, key in lower case")
        << QByteArray("total.typingcharacter = 0.125\r\n")
        << QStringLiteral("Total.TypingCharacter") << QStringLiteral("0.125");
    // This row and the next are the two ends of the range, and both are allowed.
    QTest::newRow("weight 0") << QByteArray("Total.MailContent=0")
                              << QStringLiteral("Total.MailContent") << QStringLiteral("0");
    QTest::newRow("largest weight") << QByteArray("Total.TypingMax=1000")
                                    << QStringLiteral("Total.TypingMax") << QStringLiteral("1000");
    // Only the first equals sign separates key and value; any later one is part of the value.
    QTest::newRow("subject text with an equals sign")
        << QByteArray("ExamSubjectText=a=b") << QStringLiteral("ExamSubjectText")
        << QStringLiteral("a=b");
}

void TestExamData::entries()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    ExamData data;
    const QList<LabError> faults = parseExamData(file, Path, data);
    // The condition keeps first() from being called on an empty list, in case the macro evaluates
    // its message even on success.
    QVERIFY2(faults.isEmpty(), faults.isEmpty() ? "" : qPrintable(faults.first().message()));
    QCOMPARE(valueOf(data, key), value);
    // Every entry the file does not give keeps its built-in value.
    const QStringList read = allEntries(data);
    // Both lists have the same keys in the same order, so index i means the same entry in each.
    const QStringList builtIn = allEntries(builtInExamData());
    const QString given = QString::fromUtf8(file).toLower();
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString name = read[i].left(read[i].indexOf(QLatin1Char('='))).toLower();
        // A key counts as given when its name is followed by an equals sign or a space anywhere in
        // the file. For Total.OE1=10 the entry Total.OE1 is skipped and Total.IE1 is compared with
        // its built-in value. Names in comments count as given too, so for those only the check by
        // key above applies.
        if (!given.contains(name + QLatin1Char('=')) && !given.contains(name + QLatin1Char(' ')))
            QCOMPARE(read[i], builtIn[i]);
    }
}

void TestExamData::malformed_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("detail");

    // The rule texts shared by several rows stand here once; each row puts the key and the value
    // as written in front.
    const QString saveKinds = QStringLiteral(
        "a save kind is 0 (row unused), 1 complete page, 2 web archive, 3 page file alone or 4 "
        "plain text");
    const QString sizes = QStringLiteral("a size is a whole number of bytes from 0 to 2147483647");
    const QString titles = QStringLiteral(
        "a title is empty or one title element from <title> through the first </title>, as the "
        "reference page holds it on one line");
    QTest::newRow("save kind 5") << QByteArray("; c\r\nPage1.SaveKind=5\r\n") << 2
                                 << QStringLiteral("Page1.SaveKind=5: ") + saveKinds;
    QTest::newRow("negative save kind") << QByteArray("Page1.SaveKind=-1") << 1
                                        << QStringLiteral("Page1.SaveKind=-1: ") + saveKinds;
    QTest::newRow("format code 4")
        << QByteArray("Picture2.FormatCode=4") << 1
        << QStringLiteral("Picture2.FormatCode=4: a format code is 0 (row unused), 1, 2 or 3");
    // Too large even for 64 bits, so it must be refused by a check that does not overflow and wrap
    // to some smaller number.
    QTest::newRow("size far past 64 bits")
        << QByteArray("Picture2.GifSize=99999999999999999999999") << 1
        << QStringLiteral("Picture2.GifSize=99999999999999999999999: ") + sizes;
    QTest::newRow("size past 32 bits") << QByteArray("Picture2.BmpSize=2147483648") << 1
                                       << QStringLiteral("Picture2.BmpSize=2147483648: ") + sizes;
    // C functions such as strtol accept a leading plus sign; here a size is digits only.
    QTest::newRow("size with a sign") << QByteArray("Picture2.JpgSize=+5") << 1
                                      << QStringLiteral("Picture2.JpgSize=+5: ") + sizes;
    QTest::newRow("size with a unit") << QByteArray("Page2.MhtSize=57 KB") << 1
                                      << QStringLiteral("Page2.MhtSize=57 KB: ") + sizes;
    QTest::newRow("empty size") << QByteArray("\n\nPage2.TxtSize=") << 3
                                << QStringLiteral("Page2.TxtSize=: ") + sizes;
    // Unicode classes these as digits, so QChar::isDigit would let them through.
    QTest::newRow("full-width digits") << QStringLiteral("Page2.TxtSize=１８５６").toUtf8() << 1
                                       << QStringLiteral("Page2.TxtSize=１８５６: ") + sizes;
    QTest::newRow("title text without its element")
        << QStringLiteral("Page1.Title=计算机基础知识").toUtf8() << 1
        << QStringLiteral("Page1.Title=计算机基础知识: ") + titles;
    QTest::newRow("title without its end") << QByteArray("Page1.Title=<title>abc") << 1
                                           << QStringLiteral("Page1.Title=<title>abc: ") + titles;
    QTest::newRow("text after the title")
        << QByteArray("Page1.Title=<title>a</title></head>") << 1
        << QStringLiteral("Page1.Title=<title>a</title></head>: ") + titles;
    // The value does end in </title>, but the first one comes earlier. The title has to stop at
    // the first, so checking only the beginning and the end would not be enough.
    QTest::newRow("a second end before the last")
        << QByteArray("Page1.Title=<title>a</title>b</title>") << 1
        << QStringLiteral("Page1.Title=<title>a</title>b</title>: ") + titles;
    // Faults in the key quote the key alone, while faults in the value show key and value joined
    // by the equals sign.
    QTest::newRow("row 0") << QByteArray("Page0.TxtSize=1") << 1
                           << QStringLiteral("\"Page0.TxtSize\": the row number is 1 to 20");
    QTest::newRow("row 21") << QByteArray("Picture21.BmpSize=1") << 1
                            << QStringLiteral("\"Picture21.BmpSize\": the row number is 1 to 20");
    // With leading zeros refused, each row has one spelling apart from letter case, and an entry
    // given twice cannot hide behind a second one.
    QTest::newRow("row with a leading zero")
        << QByteArray("Page01.TxtSize=1") << 1
        << QStringLiteral("\"Page01.TxtSize\": the row number is 1 to 20");
    // Lists every entry a file may hold, so a new entry or weight changes this text along with the
    // message.
    const QString entries = QStringLiteral(
        "unknown entry; entries: PageN.SaveKind, PageN.TxtSize, PageN.MhtSize, PageN.Title, "
        "PictureN.FormatCode, PictureN.BmpSize, PictureN.JpgSize, PictureN.GifSize with N from "
        "1 to 20, LargeBmpSize, LargeBmpAlternateSize, ExamSubjectText, ExamName, "
        "Total.TrueFalseItem, Total.ChoiceItem, Total.TypingCharacter, Total.TypingMax, "
        "Total.IE1, Total.IE2, Total.OE1, Total.MailSubject, Total.MailContent");
    QTest::newRow("unknown field")
        << QByteArray("Page1.Size=1") << 1 << QStringLiteral("\"Page1.Size\": ") + entries;
    // BmpSize is a proper field, but of a picture; page and picture fields are not
    // interchangeable.
    QTest::newRow("picture field on a page")
        << QByteArray("Page1.BmpSize=1") << 1 << QStringLiteral("\"Page1.BmpSize\": ") + entries;
    QTest::newRow("misspelt key") << QByteArray("ExamSubject=abc") << 1
                                  << QStringLiteral("\"ExamSubject\": ") + entries;
    // Gets its own message instead of the long list, pointing to the file where the setting
    // belongs.
    QTest::newRow("mail domain")
        << QByteArray("ExamMailDomain=school.cn") << 1
        << QStringLiteral("\"ExamMailDomain\": the exam mail domain is a setting of check.ini");
    // Without an equals sign there is no key to name, so the whole line is quoted.
    QTest::newRow("no equals sign")
        << QByteArray("Page1.TxtSize 730") << 1
        << QStringLiteral("\"Page1.TxtSize 730\" is no entry Key=value and no comment (a line "
                          "beginning with ; or #)");
    // exam.ini has no sections, so the header is a fault, whereas readSetting passes over one in
    // its files.
    QTest::newRow("section header")
        << QByteArray("[exam]\r\n") << 1
        << QStringLiteral(
               "\"[exam]\" is no entry Key=value and no comment (a line beginning with ; or #)");
    QTest::newRow("given twice, letter case aside")
        << QByteArray("Page1.TxtSize=1\r\n\r\npage1.txtsize=2\r\n") << 3
        << QStringLiteral("Page1.TxtSize is given a second time (first on line 1)");
    // The two spaces are trimmed away before the check, so the message shows nothing after the
    // equals sign.
    QTest::newRow("empty subject") << QByteArray("ExamSubjectText=  ") << 1
                                   << QStringLiteral("ExamSubjectText=: the subject text is not "
                                                     "empty");
    // The file itself is good UTF-8; what fails is turning the text into GBK for the mail's
    // subject.
    QTest::newRow("subject outside GBK")
        << QStringLiteral("ExamSubjectText=期末考试😀").toUtf8() << 1
        << QStringLiteral("ExamSubjectText=期末考试😀: the subject text is sent in gb2312 (GBK): "
                          "it holds a character that has no GBK code");
    const QString weights = QStringLiteral("a weight is a number from 0 to 1000 such as 2 or 0.5");
    // Values just outside the accepted form: a sign, one above the limit, no digit after or before
    // the point, a decimal comma, a unit, an exponent, seven decimals and nothing at all.
    for (const char *value : {"-1", "1001", "1.", ".5", "1,5", "2 分", "1e2", "0.1234567", ""}) {
        QTest::newRow(qPrintable(QStringLiteral("weight \"%1\"").arg(QLatin1StringView(value))))
            << QByteArray("Total.IE2=") + value << 1
            << QStringLiteral("Total.IE2=%1: ").arg(QString::fromUtf8(value)) + weights;
    }
    QTest::newRow("weight of an unknown part")
        << QByteArray("Total.Typing=1") << 1 << QStringLiteral("\"Total.Typing\": ") + entries;
    // 61 characters is one more than allowed.
    QTest::newRow("exam name too long")
        << QByteArray("ExamName=") + QByteArray(61, 'x') << 1
        << QStringLiteral("ExamName=%1: the exam name is at most 60 characters")
               .arg(QString(61, QLatin1Char('x')));
    // 0x81 cannot begin a UTF-8 character, and as the first byte of a GBK pair it needs a second
    // byte of at least 0x40, which 0x20 is not. The fault is put on the line that holds the bytes.
    QTest::newRow("neither UTF-8 nor GBK")
        << QByteArray("Page1.TxtSize=1\r\nPage1.Title=<title>\x81\x20</title>\r\n") << 2
        << QStringLiteral("neither UTF-8 nor GBK text");
    QTest::newRow("byte-order mark over GBK")
        << QByteArray("\xEF\xBB\xBFPage1.TxtSize=1\r\n") +
               toAnsi(QStringLiteral("Page1.Title=<title>网页</title>"))
        << 2
        << QStringLiteral("not UTF-8 text, though the file begins with the UTF-8 byte-order mark");
    // Compares two entries with each other. The file gives only the alternative size, and 830958
    // is the built-in LargeBmpSize, so the check has to run on the merged values. The fault goes
    // to the line of the entry that was given.
    QTest::newRow("alternative size equal to the large size")
        << QByteArray("LargeBmpAlternateSize=830958\r\n") << 1
        << QStringLiteral("LargeBmpAlternateSize equals LargeBmpSize (830958): give the size of "
                          "the picture saved at the smaller colour depth, or 0 for none");
}

void TestExamData::malformed()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, detail);
    ExamData data;
    const QList<LabError> faults = parseExamData(file, Path, data);
    // Exactly one: a bad line must not set off further faults. It also guards the calls of first()
    // below, since a failed comparison returns.
    QCOMPARE(faults.size(), 1);
    QCOMPARE(faults.first().kind(), ErrorKind::InvalidArgument);
    QCOMPARE(faults.first().item(), QStringLiteral("/exam/exam.ini, line %1").arg(line));
    QCOMPARE(faults.first().detail(), detail);
}

// A check before the run lists every fault at once, in line order; the sound entries apply.
void TestExamData::everyFaultIsListed()
{
    ExamData data;
    const QList<LabError> faults = parseExamData(
        "Page1.SaveKind=9\r\nPage2.TxtSize=100\r\nPicture1.Size=2\r\nPage3.Title=x\r\n", Path,
        data);
    QStringList items;
    for (const LabError &fault : faults)
        items.append(fault.item());
    // The extra brackets around the list are needed because the preprocessor would take its commas
    // for separators between the macro's arguments.
    QCOMPARE(items, (QStringList{QStringLiteral("/exam/exam.ini, line 1"),
                                 QStringLiteral("/exam/exam.ini, line 3"),
                                 QStringLiteral("/exam/exam.ini, line 4")}));
    QCOMPARE(data.Pages[1].TxtSize, 100);
    // The refused 9 leaves the built-in 4 in place. The cast is there because QCOMPARE wants the
    // same type on both sides.
    QCOMPARE(data.Pages[0].SaveKind, qint16(4));
}

void TestExamData::noFileGivesBuiltIns()
{
    QTemporaryDir dir;
    // A folder without exam.ini is a normal case: loading throws nothing and no fault is listed.
    QCOMPARE(allEntries(loadExamData(dir.path())), allEntries(builtInExamData()));
    QVERIFY(examDataFaults(dir.path()).isEmpty());
    // The built-in values are those of the exam the suite was written for.
    const ExamData &data = builtInExamData();
    // Fixed numbers, because the comparisons with builtInExamData elsewhere would follow any
    // accidental change of it. Index 3 is Page4.
    QCOMPARE(data.Pages[3].SaveKind, qint16(1));
    QCOMPARE(data.Pages[11].MhtSize, 56532);
    QCOMPARE(data.Pages[12].PageTitle, QString());
    QCOMPARE(data.Pictures[9].JpgSize, 220962);
    QCOMPARE(data.Pictures[10].BmpSize, 0);
    QCOMPARE(data.LargeBmpSize, 830958);
    QCOMPARE(data.LargeBmpAlternateSize, 554002);
}

void TestExamData::firstFaultIsThrown()
{
    QTemporaryDir dir;
    labtest::writeFile(dir.filePath(QStringLiteral("exam.ini")),
                       "Page1.TxtSize=1\r\nPage1.MhtSize=x\r\nPage1.SaveKind=7\r\n");
    try {
        loadExamData(dir.path());
        QFAIL("a malformed exam.ini was read");
    } catch (const LabError &error) {
        QCOMPARE(error.item(),
                 dir.filePath(QStringLiteral("exam.ini")) + QStringLiteral(", line 2"));
    }
    // The same file again, now with both faults: this is the call for showing a user everything at
    // once.
    QCOMPARE(examDataFaults(dir.path()).size(), 2);
}

void TestExamData::subjectLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // The form is the encoded word of mail headers: the character set, B for Base64, then the
    // encoded GBK bytes.
    QTest::newRow("built-in subject")
        << builtInExamData().ExamSubjectText
        << QStringLiteral("Subject: =?gb2312?B?vMbL47v6zsS7r7v5tKHG2sSpv7zK1A==?=");
    QTest::newRow("ASCII") << QStringLiteral("ABC") << QStringLiteral("Subject: =?gb2312?B?QUJD?=");
    // 考 is bf bc in GBK. Its 16 bits fall into groups of six as 47, 59 and, filled up with zeros,
    // 48, which Base64 writes as v, 7 and w; one = pads the block to four characters.
    QTest::newRow("one Chinese character")
        << QStringLiteral("考") << QStringLiteral("Subject: =?gb2312?B?v7w=?=");
}

void TestExamData::subjectLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(examSubjectLine(text), line);
}

void TestExamData::writtenFileReadsBack_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("built-in values") << false;
    // With built-in values alone a writer that ignored its argument would pass; this row shows
    // that the given data are what is written.
    QTest::newRow("changed values") << true;
}

// The commented file gives back every entry it was written from.
void TestExamData::writtenFileReadsBack()
{
    QFETCH(bool, changed);
    ExamData written = builtInExamData();
    if (changed) {
        // Index 19 is Page20, the last row, so a loop that stops one row early is noticed.
        written.Pages[19] = ExamPage{2, 1, 2, QStringLiteral("<title>第二十题</title>")};
        written.Pictures[0].FormatCode = 2;
        written.Pictures[15].GifSize = 77;
        // 0 must be written out as well. Were it left out as empty, reading would bring the
        // built-in 554002 back.
        written.LargeBmpAlternateSize = 0;
        written.ExamSubjectText = QStringLiteral("信息技术期中考试");
        written.ExamName = QStringLiteral("2026 春 信息技术");
        written.Weights.TypingCharacter = 0.125;
        // The two ends of the weight range, 0 here and 1000 below, have to pass the parser again.
        written.Weights.TypingMax = 0;
        written.Weights.MailContent = 1000;
    }
    const QByteArray text = examDataFileText(written);
    // The search for whole lines below looks for a newline on both sides of each entry; a CR
    // before the newline would make it miss.
    QVERIFY(!text.contains('\r'));
    ExamData read;
    const QList<LabError> faults = parseExamData(text, Path, read);
    QVERIFY2(faults.isEmpty(), faults.isEmpty() ? "" : qPrintable(faults.first().message()));
    // Compares every entry, not just the changed ones, so a value written under a wrong key shows
    // as well.
    QCOMPARE(allEntries(read), allEntries(written));
    // Each entry is written out, not left to the built-in value.
    for (const QString &entry : allEntries(written))
        QVERIFY2(text.contains(QByteArray("\n") + entry.toUtf8() + "\n"), qPrintable(entry));
}

// No application object is needed, as the tests only handle bytes, values and files.
QTEST_APPLESS_MAIN(TestExamData)
#include "tst_examdata.moc"
