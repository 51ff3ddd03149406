/*
 * Checks how page and picture files earn their grades, from a single title line up to a whole
 * answer folder. A data method lists files and expected results, and the method it feeds makes
 * those files in a fresh temporary folder before it calls the grader. ReadTitle, PageFileGrade and
 * PictureFileGrade are tried on one file at a time, while pageCell and pictureCell join the last
 * two to GradePaperFolder and give one grade per folder. A file that is taken earns 6, 4 or 2, one
 * that is passed over gives 100, and a folder with nothing to grade gives 0.
 */
#include "CheckConstants.h"
#include "PaperGrade.h"
#include "TestSupport.h"

#include "FileSystem.h"

#include <QTemporaryDir>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// Tags are in lower case here because a title read from a page comes back lowered, so a page with
// upper-case tags still has to match.
const QString Title4 = QStringLiteral("<title>计算机网络基础</title>");
const QString Title2 = QStringLiteral("<title>中央处理器的发展</title>");

// The entry `name` of `folder`, the name taken as it is (a backslash in it included).
QString entryIn(const QString &folder, const QString &name)
{
    // Joined by hand with one slash, so "paper\vexa.htm" becomes one file directly in the folder
    // and no folder named paper.
    return folder + QLatin1Char('/') + name;
}

// Entries written into `folder`: "name#size" a file of that many bytes, "name/" a folder,
// "name@line" an ANSI text file of that one line.
void writeEntries(const QString &folder, const QStringList &entries)
{
    // The folder is made even when the list is empty, which is how a test gets a paper folder with
    // nothing in it.
    sample::makeFolders(folder);
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            sample::makeFolders(entryIn(folder, entry.chopped(1)));
        } else if (const qsizetype at = entry.indexOf(QLatin1Char('@')); at > 0) {
            // The split is at the first @, so the title text may hold more of them. The text
            // becomes the middle one of three lines, which keeps the title off the first line of
            // the file.
            labtest::writeFile(entryIn(folder, entry.left(at)),
                               sample::ansiLines({QStringLiteral("<html><head>"), entry.mid(at + 1),
                                                  QStringLiteral("</head></html>")}));
        } else {
            // The length follows the first #, so "picture.gif#0" makes an empty file. An entry of
            // this form needs its #: without one the whole text is taken both for the name and for
            // the size.
            const qsizetype hash = entry.indexOf(QLatin1Char('#'));
            sample::writeSized(entryIn(folder, entry.left(hash)), entry.mid(hash + 1).toLongLong());
        }
    }
}

// The row is looked up inside the callback, once a file is being graded, and not up front. A
// question outside the tables therefore goes unnoticed in a folder without files, and
// questionOutsideTables depends on that.
qint16 pageCell(const GradeTables &tables, const QString &answerFolder, int question)
{
    return GradePaperFolder(answerFolder, QStringLiteral("vexa"),
                            [&](const QString &folder, const QString &stem, const QString &name) {
                                return PageFileGrade(folder, stem, name,
                                                     pageRow(tables, question, {}));
                            });
}

// Works as pageCell does, with the picture tables. Both may be given the same folder, since files
// of the other sort count for nothing in either cell.
qint16 pictureCell(const GradeTables &tables, const QString &answerFolder, int question)
{
    return GradePaperFolder(answerFolder, QStringLiteral("picture"),
                            [&](const QString &folder, const QString &stem, const QString &name) {
                                return PictureFileGrade(folder, stem, name,
                                                        pictureRow(tables, question, {}));
                            });
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls its partner once per row, so the column
// names and types in the two must agree.
class TestPaperGrade : public QObject
{
    Q_OBJECT
private slots:
    void readTitle_data();
    void readTitle();
    void pageFileGrade_data();
    void pageFileGrade();
    void pictureFileGrade_data();
    void pictureFileGrade();
    void gradePaperFolder_data();
    void gradePaperFolder();
    void questionOutsideTables_data();
    void questionOutsideTables();
};

void TestPaperGrade::readTitle_data()
{
    QTest::addColumn<QStringList>("lines");
    // False where ReadTitle has to return no value. That is not the same as an empty title: a file
    // without a title line still gives a value, the empty string.
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("title");
    QTest::newRow("no title") << QStringList{QStringLiteral("<html>")} << true << QString();
    QTest::newRow("upper-case tags") << QStringList{QStringLiteral("<TITLE>Abc 网页</TITLE>")}
                                     << true << QStringLiteral("<title>abc 网页</title>");
    QTest::newRow("text around") << QStringList{QStringLiteral("x<head><title>a</title>y")} << true
                                 << QStringLiteral("<title>a</title>");
    QTest::newRow("inner spaces kept") << QStringList{QStringLiteral("<title> A  B </title>")}
                                       << true << QStringLiteral("<title> a  b </title>");
    // The expected texts fit a cut that starts at the opening tag and is close - open + 8
    // characters long, a missing closing tag counting as place -1. Here open is 0 and close is -1,
    // so 7 characters are cut, just the opening tag. The complete title on the second line is not
    // used.
    QTest::newRow("first title line only")
        << QStringList{QStringLiteral("<title>a"), QStringLiteral("<title>b</title>")} << true
        << QStringLiteral("<title>");
    // Close 0 and open 8 give 0 - 8 + 8 = 0 characters: an empty title, but still a value.
    QTest::newRow("closing tag first")
        << QStringList{QStringLiteral("</title><title>a")} << true << QString();
    // Open 8 with no closing tag gives -1 - 8 + 8 = -1. A length below zero cannot be cut, so no
    // value comes back.
    QTest::newRow("negative cut") << QStringList{QStringLiteral("abcdefgh<title>x")} << false
                                  << QString();
}

void TestPaperGrade::readTitle()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, cut);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("vexa.htm"));
    labtest::writeFile(path, sample::ansiLines(lines));
    const std::optional<QString> got = ReadTitle(path);
    // Compared first because QCOMPARE leaves the method on a mismatch, so an empty optional is not
    // read below. A null QString equals an empty one, so the QString() rows match an empty cut.
    QCOMPARE(got.has_value(), cut);
    if (cut)
        QCOMPARE(*got, title);
}

void TestPaperGrade::pageFileGrade_data()
{
    // Kind 4 goes with txt, 2 with mht, 1 with a page plus its vexa.files folder and 3 with a page
    // alone. 0 stands in an empty row.
    QTest::addColumn<int>("saveKind");
    QTest::addColumn<QString>("pageTitle");
    QTest::addColumn<QStringList>("entries");
    // The one file handed to the grader. The entries may hold more, such as the vexa.files folder
    // that has to be found beside it.
    QTest::addColumn<QString>("graded");
    QTest::addColumn<int>("grade");

    // Sizes are those of a row with TxtSize 730 and MhtSize 56034.
    QTest::newRow("txt named, size exact")
        << 4 << Title4 << QStringList{QStringLiteral("vexa.txt#730")} << QStringLiteral("vexa.txt")
        << 6;
    // A size may be off by up to 100 either way: 830 and 630 still earn 6, while 831 is 101 over
    // and drops to 4.
    QTest::newRow("txt 100 over") << 4 << Title4 << QStringList{QStringLiteral("vexa.txt#830")}
                                  << QStringLiteral("vexa.txt") << 6;
    QTest::newRow("txt 100 under") << 4 << Title4 << QStringList{QStringLiteral("vexa.txt#630")}
                                   << QStringLiteral("vexa.txt") << 6;
    QTest::newRow("txt 101 over") << 4 << Title4 << QStringList{QStringLiteral("vexa.txt#831")}
                                  << QStringLiteral("vexa.txt") << 4;
    QTest::newRow("txt name case") << 4 << Title4 << QStringList{QStringLiteral("Vexa.txt#730")}
                                   << QStringLiteral("Vexa.txt") << 4;
    QTest::newRow("txt other kind") << 3 << Title4 << QStringList{QStringLiteral("vexa.txt#730")}
                                    << QStringLiteral("vexa.txt") << 4;
    // A wrong case in the extension costs more than one in the stem: the file is not taken as a
    // page at all, hence 100 and not 4.
    QTest::newRow("extension upper case")
        << 4 << Title4 << QStringList{QStringLiteral("VEXA.TXT#730")} << QStringLiteral("VEXA.TXT")
        << 100;
    QTest::newRow("extension mixed case")
        << 4 << Title4 << QStringList{QStringLiteral("vexa.TXT#730")} << QStringLiteral("vexa.TXT")
        << 100;
    // This row and the one for "txt" fit an extension that starts after the first dot, or is the
    // whole name if there is no dot. "vexa.old.txt" gives "old.txt", which is no page, and "txt"
    // gives "txt", which is one.
    QTest::newRow("double extension")
        << 4 << Title4 << QStringList{QStringLiteral("vexa.old.txt#730")}
        << QStringLiteral("vexa.old.txt") << 100;
    QTest::newRow("name txt without dot")
        << 4 << Title4 << QStringList{QStringLiteral("txt#730")} << QStringLiteral("txt") << 4;
    QTest::newRow("mht named for kind 2")
        << 2 << Title4 << QStringList{QStringLiteral("vexa.mht#56134")}
        << QStringLiteral("vexa.mht") << 6;
    QTest::newRow("mht for kind 4") << 4 << Title4 << QStringList{QStringLiteral("vexa.mht#56034")}
                                    << QStringLiteral("vexa.mht") << 4;
    QTest::newRow("mht far off") << 2 << Title4 << QStringList{QStringLiteral("vexa.mht#1000")}
                                 << QStringLiteral("vexa.mht") << 4;
    // Kind 1 has two parts, the folder and the title. Both together earn 6, either one alone 4 and
    // neither 2, as the four rows from here show.
    QTest::newRow("kind 1 folder and title")
        << 1 << Title4
        << QStringList{QStringLiteral("vexa.htm@<TITLE>计算机网络基础</TITLE>"),
                       QStringLiteral("vexa.files/")}
        << QStringLiteral("vexa.htm") << 6;
    QTest::newRow("kind 1 title, no folder")
        << 1 << Title4 << QStringList{QStringLiteral("vexa.htm@<title>计算机网络基础</title>")}
        << QStringLiteral("vexa.htm") << 4;
    QTest::newRow("kind 1 folder, no title")
        << 1 << Title4
        << QStringList{QStringLiteral("vexa.html@<p>"), QStringLiteral("vexa.files/")}
        << QStringLiteral("vexa.html") << 4;
    QTest::newRow("kind 1 no folder, no title")
        << 1 << Title4 << QStringList{QStringLiteral("vexa.html@<p>")}
        << QStringLiteral("vexa.html") << 2;
    QTest::newRow("kind 1 vexa.files is a file")
        << 1 << Title4
        << QStringList{QStringLiteral("vexa.htm@<title>计算机网络基础</title>"),
                       QStringLiteral("vexa.files#10")}
        << QStringLiteral("vexa.htm") << 4;
    // The folder is looked for by the stem, vexa, and not by the page's own name, which has no
    // weight for kind 1. For kind 3 it has, and page.htm gets 4 there.
    QTest::newRow("kind 1 folder serves any page name")
        << 1 << Title4
        << QStringList{QStringLiteral("page.htm@<title>计算机网络基础</title>"),
                       QStringLiteral("vexa.files/")}
        << QStringLiteral("page.htm") << 6;
    QTest::newRow("kind 3 html named")
        << 3 << Title2 << QStringList{QStringLiteral("vexa.html@<title>中央处理器的发展</title>")}
        << QStringLiteral("vexa.html") << 6;
    QTest::newRow("kind 3 htm named")
        << 3 << Title2 << QStringList{QStringLiteral("vexa.htm@<title>中央处理器的发展</title>")}
        << QStringLiteral("vexa.htm") << 6;
    QTest::newRow("kind 3 other name")
        << 3 << Title2 << QStringList{QStringLiteral("page.htm@<title>中央处理器的发展</title>")}
        << QStringLiteral("page.htm") << 4;
    // One space before the closing tag is enough to miss: titles are compared whole, without
    // trimming.
    QTest::newRow("kind 3 title differs")
        << 3 << Title2 << QStringList{QStringLiteral("vexa.htm@<title>中央处理器的发展 </title>")}
        << QStringLiteral("vexa.htm") << 4;
    QTest::newRow("kind 4 htm right title")
        << 4 << Title2 << QStringList{QStringLiteral("vexa.htm@<title>中央处理器的发展</title>")}
        << QStringLiteral("vexa.htm") << 4;
    // The title is read from a single line. The first one has no closing tag, so the cut is the
    // bare opening tag and cannot equal Title2.
    QTest::newRow("title split over lines")
        << 3 << Title2
        << QStringList{QStringLiteral("vexa.htm@<title>中央处理器\r\n的发展</title>")}
        << QStringLiteral("vexa.htm") << 4;
    // An empty row asks for an empty title, and a page with no title line reads as one, so the
    // title counts as right.
    QTest::newRow("empty row, no title line")
        << 0 << QString() << QStringList{QStringLiteral("vexa.htm@<p>")}
        << QStringLiteral("vexa.htm") << 4;
    // Here the cut fails and gives no value, which must not pass for the empty title asked for. If
    // the two were treated alike, this row would give 4.
    QTest::newRow("empty row, negative cut")
        << 0 << QString() << QStringList{QStringLiteral("vexa.htm@abcdefgh<title>x")}
        << QStringLiteral("vexa.htm") << 2;
    QTest::newRow("other file") << 4 << Title4 << QStringList{QStringLiteral("vexa.doc#730")}
                                << QStringLiteral("vexa.doc") << 100;
}

void TestPaperGrade::pageFileGrade()
{
    QFETCH(int, saveKind);
    QFETCH(QString, pageTitle);
    QFETCH(QStringList, entries);
    QFETCH(QString, graded);
    QFETCH(int, grade);
    QTemporaryDir dir;
    writeEntries(dir.path(), entries);
    const PageRow row{qint16(saveKind), 730, 56034, pageTitle};
    QCOMPARE(int(PageFileGrade(dir.path(), QStringLiteral("vexa"), graded, row)), grade);
}

void TestPaperGrade::pictureFileGrade_data()
{
    // A row of the tables from makeGradeTables, so the sizes below have to follow those tables.
    QTest::addColumn<int>("question");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("grade");
    // Picture sizes must fit to the byte, without the margin that pages get. Row 4 takes two bmp
    // sizes, 830958 and 554002, and one byte more than either drops to 4.
    QTest::newRow("row 4 alternate bmp size") << 4 << QStringLiteral("picture.bmp#554002") << 6;
    QTest::newRow("row 4 bmp size") << 4 << QStringLiteral("picture.bmp#830958") << 6;
    QTest::newRow("row 4 one byte over") << 4 << QStringLiteral("picture.bmp#830959") << 4;
    QTest::newRow("row 4 alternate plus one") << 4 << QStringLiteral("picture.bmp#554003") << 4;
    QTest::newRow("row 4 alternate, other name") << 4 << QStringLiteral("photo.bmp#554002") << 4;
    QTest::newRow("row 2 alternate size not taken")
        << 2 << QStringLiteral("picture.bmp#554002") << 4;
    QTest::newRow("row 2 jpg") << 2 << QStringLiteral("picture.jpg#36548") << 6;
    QTest::newRow("row 2 jpg one short") << 2 << QStringLiteral("picture.jpg#36547") << 4;
    QTest::newRow("row 2 gif of no size given") << 2 << QStringLiteral("picture.gif#1") << 4;
    QTest::newRow("row 1 gif") << 1 << QStringLiteral("picture.gif#4009") << 6;
    QTest::newRow("row 1 jpg any size") << 1 << QStringLiteral("picture.jpg#5000") << 4;
    // A size of 0 in the row is compared like any other, so a gif of no bytes is the right one
    // here.
    QTest::newRow("row 11 empty gif") << 11 << QStringLiteral("picture.gif#0") << 6;
    QTest::newRow("name case") << 2 << QStringLiteral("Picture.bmp#180054") << 4;
    // From here on the extension is not exactly bmp, jpg or gif, and the right byte count does not
    // help.
    QTest::newRow("jpeg") << 2 << QStringLiteral("picture.jpeg#36548") << 100;
    QTest::newRow("JPG") << 2 << QStringLiteral("picture.JPG#36548") << 100;
    QTest::newRow("png") << 2 << QStringLiteral("picture.png#36548") << 100;
    QTest::newRow("page file") << 2 << QStringLiteral("vexa.txt#36548") << 100;
}

void TestPaperGrade::pictureFileGrade()
{
    QFETCH(int, question);
    QFETCH(QString, entry);
    QFETCH(int, grade);
    QTemporaryDir dir;
    writeEntries(dir.path(), {entry});
    const GradeTables tables = makeGradeTables();
    QCOMPARE(int(PictureFileGrade(dir.path(), QStringLiteral("picture"),
                                  entry.left(entry.indexOf(QLatin1Char('#'))),
                                  pictureRow(tables, question, {}))),
             grade);
}

void TestPaperGrade::gradePaperFolder_data()
{
    // Whether a folder named paper is made at all. The empty list in the next column could not
    // tell a missing folder from an empty one.
    QTest::addColumn<bool>("paperFolder");
    QTest::addColumn<QStringList>("paper");
    QTest::addColumn<QStringList>("answerFolder");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("ie1");
    QTest::addColumn<int>("ie2");

    // None of these is a page or a picture. They show that grading in the answer folder itself
    // passes over its other files.
    const QStringList answerFiles{QStringLiteral("answer.db#300"), QStringLiteral("answer.tmp#300"),
                                  QStringLiteral("input.ans#60"), QStringLiteral("input.tmp#60"),
                                  QStringLiteral("email.db#60")};
    QTest::newRow("no paper folder")
        << false << QStringList()
        << answerFiles + QStringList{QStringLiteral("vexa.htm@<title>中央处理器的发展</title>"),
                                     QStringLiteral("picture.gif#4009")}
        << 2 << 1 << 6 << 6;
    // A paper folder without files is treated as if it were missing, and the answer folder is
    // graded in its place. A subfolder inside it, as in the next row, changes nothing.
    QTest::newRow("empty paper folder")
        << true << QStringList()
        << answerFiles + QStringList{QStringLiteral("vexa.htm@<title>中央处理器的发展</title>")}
        << 2 << 1 << 6 << 0;
    QTest::newRow("paper folder with a subfolder only")
        << true << QStringList{QStringLiteral("vexa.files/")}
        << answerFiles + QStringList{QStringLiteral("vexa.txt#730")} << 1 << 1 << 6 << 0;
    // One file in paper, even one that cannot be graded, keeps the grading there. The right
    // vexa.txt and picture.gif outside it are not counted, so both cells are 0.
    QTest::newRow("paper holds only a document")
        << true << QStringList{QStringLiteral("作业.doc#19456")}
        << answerFiles +
               QStringList{QStringLiteral("vexa.txt#730"), QStringLiteral("picture.gif#4009")}
        << 1 << 1 << 0 << 0;
    // A name that is just an extension is graded too: .txt has the right size but the wrong name,
    // 4, and .bmp is wrong in both, 2.
    QTest::newRow("hidden files count")
        << true << QStringList{QStringLiteral(".txt#730"), QStringLiteral(".bmp#1")}
        << QStringList() << 1 << 1 << 4 << 2;
    // The txt earns 6 and the mht 4, and the cell takes the smaller. The doc has no say.
    QTest::newRow("smallest applicable grade")
        << true
        << QStringList{QStringLiteral("vexa.txt#730"), QStringLiteral("vexa.mht#56034"),
                       QStringLiteral("readme.doc#5")}
        << QStringList() << 1 << 1 << 4 << 0;
    QTest::newRow("two right pictures")
        << true
        << QStringList{QStringLiteral("picture.bmp#180054"), QStringLiteral("picture.jpg#36548")}
        << QStringList() << 1 << 2 << 0 << 6;
    QTest::newRow("a wrong picture lowers the cell")
        << true
        << QStringList{QStringLiteral("picture.bmp#180054"), QStringLiteral("picture.jpg#36548"),
                       QStringLiteral("picture.gif#7")}
        << QStringList() << 1 << 2 << 0 << 4;
    // A page without a title line matches the empty title of row 13, and an empty gif the zero
    // size of row 20.
    QTest::newRow("empty rows") << true
                                << QStringList{QStringLiteral("vexa.htm@<p>"),
                                               QStringLiteral("picture.gif#0")}
                                << QStringList() << 13 << 20 << 4 << 6;
    // Archives made elsewhere can unpack into names that hold a backslash; such a name is the
    // file's own and is graded like any other (here: right title, other name; right size).
    QTest::newRow("backslash in a file name")
        << false << QStringList()
        << QStringList{QStringLiteral("paper\\vexa.htm@<title>操作系统简介</title>"),
                       QStringLiteral("paper\\picture.gif#4009")}
        << 3 << 1 << 4 << 4;
}

void TestPaperGrade::gradePaperFolder()
{
    QFETCH(bool, paperFolder);
    QFETCH(QStringList, paper);
    QFETCH(QStringList, answerFolder);
    QFETCH(int, page);
    QFETCH(int, picture);
    QFETCH(int, ie1);
    QFETCH(int, ie2);
    QTemporaryDir dir;
    writeEntries(dir.path(), answerFolder);
    if (paperFolder)
        writeEntries(joinPath(dir.path(), QStringLiteral("paper")), paper);
    const GradeTables tables = makeGradeTables();
    QCOMPARE(int(pageCell(tables, dir.path(), page)), ie1);
    QCOMPARE(int(pictureCell(tables, dir.path(), picture)), ie2);
}

void TestPaperGrade::questionOutsideTables_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("failure");
    // A doc cannot be graded, yet the run fails, because the row is looked up before the file is
    // judged.
    QTest::newRow("21 with a file")
        << 21 << QStringList{QStringLiteral("a.doc#1")} << int(ErrorKind::SubscriptOutOfRange);
    QTest::newRow("0 with a file")
        << 0 << QStringList{QStringLiteral("a.doc#1")} << int(ErrorKind::SubscriptOutOfRange);
    // No file means no lookup, so even a question past the last row, 20, gives no failure.
    QTest::newRow("21 with nothing to grade") << 21 << QStringList() << NoFailure;
    QTest::newRow("20 with a file") << 20 << QStringList{QStringLiteral("a.doc#1")} << NoFailure;
}

void TestPaperGrade::questionOutsideTables()
{
    QFETCH(int, question);
    QFETCH(QStringList, entries);
    QFETCH(int, failure);
    QTemporaryDir dir;
    writeEntries(dir.path(), entries);
    const GradeTables tables = makeGradeTables();
    QCOMPARE(failureOf([&] { pageCell(tables, dir.path(), question); }), failure);
    QCOMPARE(failureOf([&] { pictureCell(tables, dir.path(), question); }), failure);
}

QTEST_APPLESS_MAIN(TestPaperGrade)
#include "tst_papergrade.moc"
