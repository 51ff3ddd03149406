#include "TestFiles.h"
#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "MailMark.h"
#include "MailSample.h"
#include "Sheet.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lab;
using namespace lab::mail;

using labtest::readAll;
using labtest::writeFile;

namespace {

QByteArray gbk(const QString &text)
{
    return toAnsi(text);
}

// An AppFolder with ornel/ holding the given mails.
struct MailSet
{
    QTemporaryDir dir;
    explicit MailSet(const QList<std::pair<QString, QByteArray>> &mails = {})
    {
        QDir(dir.path()).mkdir(QStringLiteral("ornel"));
        for (const auto &[name, bytes] : mails)
            writeFile(dir.filePath(QStringLiteral("ornel/") + name), bytes);
    }
    QString path() const { return dir.path(); }
    QByteArray sheet() const { return readAll(dir.filePath(QStringLiteral("oe2.xls"))); }
};

struct Run
{
    QStringList notes;
    std::optional<LabError> failure;
};

Run grade(const QString &folder)
{
    Run run;
    try {
        GradeMails(folder, [&](const QString &note) { run.notes.append(note); });
    } catch (const LabError &error) {
        run.failure = error;
    }
    return run;
}

const QString Exact = ExamSubjectLine;
const QString Good = QStringLiteral("From: \"张三\" <123456@exam.cn>\r\n");

// Per mail: its file name, its bytes, the row it must give (GBK, literally) and its notes.
struct GradedMail
{
    QString name;
    QByteArray bytes;
    QByteArray row;
    QStringList notes;
};
using MailList = QList<GradedMail>;

// The whole sheet and all notes of a set: rows and notes in the order of the listing.
std::pair<QByteArray, QStringList> expectedFor(const QString &folder, const MailList &mails)
{
    QByteArray sheet;
    QStringList notes;
    for (const QString &name : listEntries(folder + u"/ornel"_qs, u"*.eml"_qs)) {
        for (const GradedMail &mail : mails) {
            if (mail.name == name) {
                sheet += mail.row;
                notes += mail.notes;
            }
        }
    }
    return {sheet, notes};
}

} // namespace

class TestMailMark : public QObject
{
    Q_OBJECT
private slots:
    void oneMail_data();
    void oneMail();
    void sheetBytesAreAnsiWithCrLf();
    void wholeSheet_data();
    void wholeSheet();
    void sampleExamSheet();
    void rowsFollowListing();
    void findingsResetPerMail();
    void lineEndsAnywhere_data();
    void lineEndsAnywhere();
    void senderPosition_data();
    void senderPosition();
    void sheetKeepsCellsBeforeFailure();
    void noMailFolder();
    void sheetCannotBeOpened();
    void unreadableMail_data();
    void unreadableMail();
    void mailsFromWindows_data();
    void mailsFromWindows();
    void pipeAsSheet();
    void failureLineStaysOneLine();
};

void TestMailMark::oneMail_data()
{
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("notes");

    const QString body = QStringLiteral("\r\nMDcxNjQ1\r\n");
    QTest::newRow("all right") << Good + Exact + QStringLiteral("\r\n") + body
                               << u"123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \tm.eml\r\n"_qs
                               << QStringList{};
    QTest::newRow("empty file") << QString()
                                << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
                                << QStringList{};
    QTest::newRow("cc header") << Good + u"Cc: 654321@exam.cn\r\n"_qs + Exact + u"\r\n"_qs + body
                               << u"123456\tcc\t 0 \tsubject\t 2 \tContent\t 2 \tm.eml\r\n"_qs
                               << QStringList{};
    QTest::newRow("CC in body, any case")
        << Good + body + u"cCxyz\r\n"_qs
        << u"123456\tcc\t 0 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("cc line of 4 characters")
        << u"cc:x\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    // Lengths count characters: "cc" and a Chinese character are 4 bytes but 3 characters.
    QTest::newRow("cc and Chinese, 4 characters")
        << u"cc考x\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("cc and Chinese, 5 characters")
        << u"cc考xy\r\n"_qs << u"cc\t 0 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("from and one Chinese character")
        << u"from考\r\n"_qs << u"错误\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{u"m.eml域名错未批"_qs};
    QTest::newRow("full-width FROM is no sender")
        << u"ＦＲＯＭ: 123456@x\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("plain subject text")
        << u"Subject: 计算机文化基础期末考试\r\n"_qs
        << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs << QStringList{u"m.eml"_qs};
    QTest::newRow("subject in other case")
        << Exact.toLower() + u"\r\n"_qs << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("subject with trailing space")
        << Exact + u" \r\n"_qs << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("SUBJECT field, other text")
        << u"SUBJECT: hello\r\n"_qs << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("subject of 7 characters")
        << u"Subject\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("exact, then other subject")
        << Exact + u"\r\nSubject: re\r\n"_qs << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("other, then exact subject")
        << u"Subject: re\r\n"_qs + Exact + u"\r\n"_qs
        << u"cc\t 2 \tsubject\t 2 \tContent\t 0 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("exact, then plain text keeps 2")
        << Exact + u"\r\nsubject: 计算机文化基础期末考试\r\n"_qs
        << u"cc\t 2 \tsubject\t 2 \tContent\t 0 \tm.eml\r\n"_qs << QStringList{u"m.eml"_qs};
    QTest::newRow("sender without @")
        << u"From: nobody\r\n"_qs << u"错误\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{u"m.eml域名错未批"_qs};
    QTest::newRow("from of 4 characters")
        << u"From\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("sender lines in the body")
        << Good + body + u"FROM the desk of 111222@x\r\nfromage\r\n"_qs
        << u"123456\t111222\t错误\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_qs
        << QStringList{u"m.eml域名错未批"_qs};
    QTest::newRow("Chinese characters before @")
        << u"From: 考生张三李四王@exam.cn\r\n"_qs
        << u"生张三李四王\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("first @ counts")
        << u"From: ab123456@x@y\r\n"_qs
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("MDc before the blank line")
        << u"MDcxNjQ1\r\n\r\nxyz\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("mdc and MDC") << u"\r\nmdcxNjQ1\r\nMDCxNjQ1\r\n"_qs
                                 << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
                                 << QStringList{};
    QTest::newRow("MDc alone") << u"\r\nMDc\r\n"_qs
                               << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
                               << QStringList{};
    QTest::newRow("line of spaces is not blank")
        << u"a\r\n   \r\nMDcxNjQ1\r\n"_qs << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{};
    QTest::newRow("MDc in a later part")
        << u"a\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nMDcx\r\n"_qs
        << u"cc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("CR alone ends a line")
        << u"From: 123456@x\r\rMDcx"_qs
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("LF alone ends a line too")
        << u"From: 123456@x\n\nMDcx\nSubject: x"_qs
        << u"123456\tcc\t 2 \tsubject\t 0 \tContent\t 2 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("LF CR is two line ends")
        << u"From: 123456@x\n\rMDcx"_qs
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_qs << QStringList{};
    QTest::newRow("both notes, in line order")
        << u"From: x\r\nSubject: 计算机文化基础期末考试!\r\n"_qs
        << u"错误\tcc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_qs
        << QStringList{u"m.eml域名错未批"_qs, u"m.eml"_qs};
}

void TestMailMark::oneMail()
{
    QFETCH(QString, mail);
    QFETCH(QString, row);
    QFETCH(QStringList, notes);
    MailSet folder({{u"m.eml"_qs, gbk(mail)}});
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(fromAnsi(folder.sheet()), row);
    QCOMPARE(run.notes, notes);
}

void TestMailMark::sheetBytesAreAnsiWithCrLf()
{
    MailSet folder({{u"m.eml"_qs, QByteArray("From: none\r\n")}});
    QVERIFY(!grade(folder.path()).failure);
    // "错误" and "无标题" in GBK; no tab before the line end.
    QCOMPARE(folder.sheet(),
             QByteArray("\xB4\xED\xCE\xF3\tcc\t 2 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2"
                        "\tContent\t 0 \tm.eml\r\n"));
}

void TestMailMark::wholeSheet_data()
{
    QTest::addColumn<MailList>("mails");

    QTest::newRow("no mails") << MailList{};
    QTest::newRow("full marks and a Chinese file name") << MailList{
        {u"a.eml"_qs,
         "From: \"\xD5\xC5\xC8\xFD\" <123456@exam.cn>\r\nTo: <t@exam.cn>\r\n" + gbk(Exact) +
             "\r\nDate: Mon, 15 Jun 2026 09:41:07 +0800\r\n\r\nMDcwMQ==\r\n",
         "123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n",
         {}},
        {u"考生.eml"_qs,
         "Cc: <1@b.cn>\r\nSubject: \xBC\xC6\xCB\xE3\xBB\xFA\xCE\xC4\xBB\xAF\xBB\xF9"
         "\xB4\xA1\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4\r\n\r\nMDcx\r\n",
         "cc\t 0 \tsubject\t 0 \tContent\t 2 \t\xBF\xBC\xC9\xFA.eml\r\n",
         {u"考生.eml"_qs}}};
    QTest::newRow("sender cells as the lines come") << MailList{
        {u"s.eml"_qs,
         "From: 123456@x\r\nfrom: none\r\n\r\nFROM: \xBF\xBC\xC9\xFA\xD5\xC5\xC8\xFD\xC0\xEE"
         "\xCB\xC4\xCD\xF5@x\r\n",
         "123456\t\xB4\xED\xCE\xF3\t\xC9\xFA\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5\tcc\t 2 "
         "\tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 0 \ts.eml\r\n",
         {u"s.eml域名错未批"_qs}},
        {u"empty.eml"_qs,
         "",
         "cc\t 2 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 0 \tempty.eml\r\n",
         {}},
        {u"t.eml"_qs,
         "From: 654321@y\r\nSubject: other\r\n\r\nmdcx\r\n",
         "654321\tcc\t 2 \tsubject\t 0 \tContent\t 0 \tt.eml\r\n",
         {}}};
}

void TestMailMark::wholeSheet()
{
    QFETCH(MailList, mails);
    QList<std::pair<QString, QByteArray>> files;
    for (const GradedMail &mail : mails)
        files.append({mail.name, mail.bytes});
    MailSet folder(files);
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    const auto [sheet, notes] = expectedFor(folder.path(), mails);
    QCOMPARE(folder.sheet(), sheet);
    QCOMPARE(run.notes, notes);
}

// The sample exam's mails: one for each way a mail is graded.
void TestMailMark::sampleExamSheet()
{
    MailSet folder;
    sample::writeSampleMails(folder.path());
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    const MailList mails = {
        {u"010001.eml"_qs, {}, "010001\tcc\t 2 \tsubject\t 2 \tContent\t 2 \t010001.eml\r\n", {}},
        {u"010002.eml"_qs, {}, "010002\tcc\t 0 \tsubject\t 2 \tContent\t 2 \t010002.eml\r\n", {}},
        {u"010003.eml"_qs,
         {},
         "010003\tcc\t 2 \tsubject\t 0 \tContent\t 0 \t010003.eml\r\n",
         {u"010003.eml"_qs}},
        {u"010004.eml"_qs,
         {},
         "010004\teacher\tcc\t 2 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 0 \t010004.eml\r\n",
         {}},
        {u"010005.eml"_qs,
         {},
         "\xB4\xED\xCE\xF3\tcc\t 2 \tsubject\t 2 \tContent\t 2 \t010005.eml\r\n",
         {u"010005.eml域名错未批"_qs}},
    };
    const auto [sheet, notes] = expectedFor(folder.path(), mails);
    QCOMPARE(listEntries(folder.path() + u"/ornel"_qs, u"*.eml"_qs).size(), mails.size());
    QCOMPARE(folder.sheet(), sheet);
    QCOMPARE(run.notes, notes);
}

void TestMailMark::rowsFollowListing()
{
    const QMap<QString, QString> rows = {
        {u"a.eml"_qs, u"123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n"_qs},
        {u"考生.eml"_qs, u"cc\t 0 \tsubject\t 0 \tContent\t 0 \t考生.eml\r\n"_qs},
        {u"c.eml"_qs, u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tc.eml\r\n"_qs},
        {u"d.EML"_qs, u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 0 \td.EML\r\n"_qs},
    };
    MailSet folder({{u"a.eml"_qs, gbk(Good + Exact + u"\r\n\r\nMDcx\r\n"_qs)},
                    {u"考生.eml"_qs, gbk(u"Cc: a@b.cn\r\nSubject: x\r\n"_qs)},
                    {u"c.eml"_qs, QByteArray()},
                    {u"d.EML"_qs, gbk(Good)},
                    {u"e.txt"_qs, gbk(Good)},
                    {u".hidden.eml"_qs, gbk(Good)}});
    QDir(folder.path()).mkpath(u"ornel/folder.eml"_qs);
    QVERIFY(!grade(folder.path()).failure);
    QString expected;
    const QStringList listed = listEntries(folder.path() + u"/ornel"_qs, u"*.eml"_qs);
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
             QSet<QString>({u"a.eml"_qs, u"考生.eml"_qs, u"c.eml"_qs, u"d.EML"_qs}));
    for (const QString &name : listed)
        expected += rows.value(name);
    QCOMPARE(fromAnsi(folder.sheet()), expected);
}

void TestMailMark::findingsResetPerMail()
{
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(u"s.xls"_qs);
    QStringList notes;
    {
        SheetWriter sheet(sheetPath);
        MailGrader grader(sheet, [&](const QString &n) { notes.append(n); });
        grader.beginMail(u"a.eml"_qs, u"a.eml"_qs);
        grader.gradeText(gbk(u"Cc: x@y.cn\r\n"_qs + Exact + u"\r\n\r\nMDcx\r\n"_qs));
        grader.endMail();
        grader.beginMail(u"b.eml"_qs, u"b.eml"_qs);
        QVERIFY(!grader.findings().CcSeen && !grader.findings().SubjectSeen &&
                !grader.findings().BlankSeen && !grader.findings().ContentSeen);
        // Only the plain text: the 2 of the mail before must not carry over.
        grader.gradeText(gbk(u"Subject: 计算机文化基础期末考试\r\nMDcx\r\n"_qs));
        grader.endMail();
    }
    QCOMPARE(fromAnsi(readAll(sheetPath)), u"cc\t 0 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n"
                                           u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tb.eml\r\n"_qs);
    QCOMPARE(notes, QStringList{u"b.eml"_qs});
}

void TestMailMark::lineEndsAnywhere_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("baseline"); // the baseline block search even where a wider one exists
    for (const bool baseline : {false, true}) {
        const char *search = baseline ? "baseline search" : "widest search";
        QTest::addRow("CR LF, %s", search) << QByteArray("\r\n") << baseline;
        QTest::addRow("CR, %s", search) << QByteArray("\r") << baseline;
        // Every line followed by an empty one.
        QTest::addRow("CR LF CR LF, %s", search) << QByteArray("\r\n\r\n") << baseline;
        QTest::addRow("LF, %s", search) << QByteArray("\n") << baseline;
        QTest::addRow("LF LF, %s", search) << QByteArray("\n\n") << baseline;
    }
}

// Line ends are found in blocks of bytes: every line test, and the line numbers of an error,
// must come out the same wherever a line end falls, in a block or across two.
void TestMailMark::lineEndsAnywhere()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, baseline);
    useBaselineLineScan(baseline);
    const auto restore = qScopeGuard([] { useBaselineLineScan(false); });
    // Two line ends in each: every line followed by an empty one.
    const bool doubled = lineEnd == "\r\n\r\n" || lineEnd == "\n\n";
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(u"s.xls"_qs);
    QByteArray expected;
    QStringList failures;
    {
        SheetWriter sheet(sheetPath);
        MailGrader grader(sheet, [](const QString &) {});
        for (int n = 0; n <= 200; ++n) {
            const QByteArray mail = QByteArray(n, 'x') + lineEnd + lineEnd + "MDcx" + lineEnd +
                                    "From: 123456@x" + lineEnd + "cC" + QByteArray(n + 3, 'y') +
                                    lineEnd;
            // With its last line end, and without: the end of the text ends the last line.
            for (const QByteArray &text : {mail, mail.chopped(lineEnd.size())}) {
                grader.beginMail(u"m.eml"_qs, u"m.eml"_qs);
                grader.gradeText(text);
                grader.endMail();
                expected += "123456\tcc\t 0 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 2 "
                            "\tm.eml\r\n";
            }
            grader.beginMail(u"f.eml"_qs, u"f.eml"_qs);
            try {
                grader.gradeText(mail + "From@x" + lineEnd);
                failures << u"no failure at %1"_qs.arg(n);
            } catch (const LabError &error) {
                failures << error.item();
            }
            expected += "123456\t";
            sheet.endRow();
            expected += "\r\n";
        }
    }
    QCOMPARE(readAll(sheetPath), expected);
    // Lines: the x, the empty one, MDcx, the sender, the cc line, the failing sender.
    const QString line = doubled ? u"f.eml line 11"_qs : u"f.eml line 6"_qs;
    QCOMPARE(failures, QStringList(201, line));
}

void TestMailMark::senderPosition_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("kind");
    QTest::newRow("@ at 5") << 5 << int(ErrorKind::InvalidArgument);
    QTest::newRow("@ at 6") << 6 << int(ErrorKind::InvalidArgument);
    QTest::newRow("@ at 7") << 7 << -1;
    QTest::newRow("@ at 32767") << 32767 << -1;
    QTest::newRow("@ at 32768") << 32768 << int(ErrorKind::Overflow);
}

void TestMailMark::senderPosition()
{
    QFETCH(int, at);
    QFETCH(int, kind);
    const QByteArray line = "From" + QByteArray(at - 5, 'x') + "@exam.cn";
    QCOMPARE(line.indexOf('@') + 1, at);
    MailSet folder({{u"m.eml"_qs, "Subject: s\r\n" + line + "\r\n"}});
    const Run run = grade(folder.path());
    if (kind < 0) {
        QVERIFY(!run.failure);
        QVERIFY(folder.sheet().startsWith(line.mid(at - 7, 6) + '\t'));
        return;
    }
    QVERIFY(run.failure);
    QCOMPARE(int(run.failure->kind()), kind);
    QVERIFY2(run.failure->item().endsWith(u"ornel/m.eml line 2"_qs),
             qPrintable(run.failure->message()));
    QCOMPARE(folder.sheet(), QByteArray());
}

void TestMailMark::sheetKeepsCellsBeforeFailure()
{
    // The sender cells written before the failing line stay; nothing after them.
    MailSet folder({{u"m.eml"_qs, "From: 123456@x\r\nFrom: 654321@y\r\nFrom@z\r\n"}});
    writeFile(folder.path() + u"/oe2.xls"_qs, "earlier run");
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QCOMPARE(run.failure->kind(), ErrorKind::InvalidArgument);
    QVERIFY(run.failure->message().contains(u"m.eml line 3"_qs));
    QCOMPARE(folder.sheet(), QByteArray("123456\t654321\t"));
}

void TestMailMark::noMailFolder()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"oe2.xls"_qs), "old rows\r\n");
    const Run run = grade(dir.path());
    QVERIFY(!run.failure);
    QVERIFY(run.notes.isEmpty());
    QCOMPARE(readAll(dir.filePath(u"oe2.xls"_qs)), QByteArray());
}

void TestMailMark::sheetCannotBeOpened()
{
    MailSet folder({{u"m.eml"_qs, "From: none\r\n"}});
    QDir(folder.path()).mkdir(u"oe2.xls"_qs);
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QVERIFY(run.failure->item().endsWith(u"/oe2.xls"_qs));
    QVERIFY2(run.notes.isEmpty(), "no mail may be read before the sheet is open");
}

void TestMailMark::unreadableMail_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("no read permission") << u"file"_qs;
    QTest::newRow("socket named like a mail") << u"socket"_qs;
    // Neither is a mail: a pipe without a writer would keep the run waiting, and a device
    // (such as /dev/zero) may never end.
    QTest::newRow("pipe named like a mail") << u"fifo"_qs;
    QTest::newRow("link to a device") << u"device"_qs;
    // Nothing in ornel/ is followed out of it.
    QTest::newRow("link to a mail") << u"mail link"_qs;
    QTest::newRow("link to a folder") << u"folder link"_qs;
    QTest::newRow("dangling link") << u"dangling"_qs;
}

// A listed mail that cannot be opened stops the run naming it, before any cell of its row.
void TestMailMark::unreadableMail()
{
    QFETCH(QString, entry);
    MailSet folder;
    const QString path = folder.path() + u"/ornel/m.eml"_qs;
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    if (entry == u"socket"_qs) {
        // Opening a Unix socket as a file fails even for root.
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    } else if (entry == u"fifo"_qs) {
        QVERIFY(::mkfifo(native.constData(), 0644) == 0);
    } else if (entry == u"device"_qs) {
        QVERIFY(QFile::link(u"/dev/null"_qs, path));
    } else if (entry == u"mail link"_qs) {
        writeFile(folder.path() + u"/outside.eml"_qs, "From: 123456@x\r\n");
        QVERIFY(QFile::link(folder.path() + u"/outside.eml"_qs, path));
    } else if (entry == u"folder link"_qs) {
        QVERIFY(QFile::link(folder.path(), path));
    } else if (entry == u"dangling"_qs) {
        QVERIFY(QFile::link(folder.path() + u"/gone"_qs, path));
    } else {
        if (::geteuid() == 0)
            QSKIP("root reads files without read permission");
        writeFile(path, "From: 123456@x\r\n");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    QCOMPARE(listEntries(folder.path() + u"/ornel"_qs, u"*.eml"_qs), QStringList{u"m.eml"_qs});
    const Run run = grade(folder.path());
    if (fd >= 0)
        ::close(fd);
    QVERIFY(run.failure);
    const bool link = entry.contains(u"link"_qs) || entry == u"dangling"_qs || entry == u"device"_qs;
    QCOMPARE(run.failure->kind(), link ? ErrorKind::PathFileAccess : ErrorKind::OpenFailed);
    QVERIFY2(run.failure->item().endsWith(u"ornel/m.eml"_qs), qPrintable(run.failure->message()));
    QCOMPARE(folder.sheet(), QByteArray());
}

void TestMailMark::mailsFromWindows_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name"); // the file name's bytes
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QStringList>("notes");
    const QByteArray cells = "\xB4\xED\xCE\xF3\tcc\t 2 \tsubject\t 0 \tContent\t 0 \t";
    // The cell holds exactly the bytes of the GBK name; the notes show it decoded.
    QTest::newRow("GBK name") << QByteArray("ornel") << QByteArray("\xD5\xC5\xC8\xFD.eml")
                              << cells + "\xD5\xC5\xC8\xFD.eml\r\n"
                              << QStringList{u"张三.eml域名错未批"_qs, u"张三.eml"_qs};
    QTest::newRow("UTF-8 name") << QByteArray("ornel") << QByteArray("张三.eml")
                                << cells + "\xD5\xC5\xC8\xFD.eml\r\n"
                                << QStringList{u"张三.eml域名错未批"_qs, u"张三.eml"_qs};
    QTest::newRow("extension in capitals") << QByteArray("ornel") << QByteArray("A.EML")
                                           << cells + "A.EML\r\n"
                                           << QStringList{u"A.EML域名错未批"_qs, u"A.EML"_qs};
    QTest::newRow("folder in capitals") << QByteArray("ORNEL") << QByteArray("m.eml")
                                        << cells + "m.eml\r\n"
                                        << QStringList{u"m.eml域名错未批"_qs, u"m.eml"_qs};
}

void TestMailMark::mailsFromWindows()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, row);
    QFETCH(QStringList, notes);
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/' + folder;
    QCOMPARE(::mkdir(base.constData(), 0755), 0);
    const QByteArray path = base + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const QByteArray mail = "From: none\r\nSubject: \xBC\xC6\xCB\xE3\xBB\xFA\xCE\xC4\xBB\xAF\xBB"
                            "\xF9\xB4\xA1\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4\r\n";
    QCOMPARE(::write(fd, mail.constData(), size_t(mail.size())), ssize_t(mail.size()));
    ::close(fd);
    const Run run = grade(dir.path());
    ::unlink(path.constData()); // the temporary folder's clean-up cannot spell a GBK name
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(readAll(dir.filePath(u"oe2.xls"_qs)), row);
    QCOMPARE(run.notes, notes);
}

// A pipe under the sheet's name is refused at once, as for inputs, instead of holding the run.
void TestMailMark::pipeAsSheet()
{
    MailSet folder({{u"m.eml"_qs, "From: none\r\n"}});
    QCOMPARE(::mkfifo(QFile::encodeName(folder.path() + u"/oe2.xls"_qs).constData(), 0644), 0);
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QCOMPARE(run.failure->kind(), ErrorKind::OpenFailed);
    QVERIFY(run.failure->item().endsWith(u"/oe2.xls"_qs));
    QVERIFY2(run.failure->message().contains(u"not a regular file"_qs),
             qPrintable(run.failure->message()));
}

// A name quoted in a failure line shows its control characters escaped.
void TestMailMark::failureLineStaysOneLine()
{
    MailSet folder({{u"a\nb\t.eml"_qs, "From@x\r\n"}});
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    const QString line = run.failure->message();
    QVERIFY2(line.contains(u"a\\nb\\t.eml line 1"_qs), qPrintable(line));
    QVERIFY(!line.contains(u'\n') && !line.contains(u'\t'));
}

QTEST_APPLESS_MAIN(TestMailMark)
#include "tst_mailmark.moc"
