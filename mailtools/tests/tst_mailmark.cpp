#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "MailMark.h"
#include "MailMime.h"
#include "MailSample.h"
#include "MailWorkbook.h"
#include "Sheet.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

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

const QString Exact = builtInExamSubject().line;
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
    for (const QString &name : listEntries(folder + u"/ornel"_s, u"*.eml"_s)) {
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
    void manyMailsAsOneAfterTheOther();
    void findingsResetPerMail();
    void extraSendersNote_data();
    void extraSendersNote();
    void lineEndsAnywhere_data();
    void lineEndsAnywhere();
    void senderPosition_data();
    void senderPosition();
    void sheetKeepsCellsBeforeFailure();
    void mailFolderSetUp_data();
    void mailFolderSetUp();
    void sheetCannotBeOpened();
    void unreadableMail_data();
    void unreadableMail();
    void otherClients_data();
    void otherClients();
    void mimeReading_data();
    void mimeReading();
    void plainStructureReadsAsParser_data();
    void plainStructureReadsAsParser();
    void plainStructureAgreesOnMutatedMails();
    void piecesGradeAsWholeMails_data();
    void piecesGradeAsWholeMails();
    void largeMailNotHeldWhole();
    void structureBounds_data();
    void structureBounds();
    void subjectField_data();
    void subjectField();
    void subjectDecodingLinear();
    void foldedSubject_data();
    void foldedSubject();
    void decodedSubjectNoteInLineOrder_data();
    void decodedSubjectNoteInLineOrder();
    void notesBeforeFailureWithOpenSubject();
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
                               << u"123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \tm.eml\r\n"_s
                               << QStringList{};
    QTest::newRow("empty file") << QString()
                                << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
                                << QStringList{};
    QTest::newRow("cc header") << Good + u"Cc: 654321@exam.cn\r\n"_s + Exact + u"\r\n"_s + body
                               << u"123456\tcc\t 0 \tsubject\t 2 \tContent\t 2 \tm.eml\r\n"_s
                               << QStringList{};
    QTest::newRow("CC in body, any case")
        << Good + body + u"cCxyz\r\n"_s
        << u"123456\tcc\t 0 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("cc line of 4 characters")
        << u"cc:x\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    // Lengths count characters: "cc" and a Chinese character are 4 bytes but 3 characters.
    QTest::newRow("cc and Chinese, 4 characters")
        << u"cc考x\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("cc and Chinese, 5 characters")
        << u"cc考xy\r\n"_s << u"cc\t 0 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("from and one Chinese character")
        << u"from考\r\n"_s << u"错误\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{u"m.eml域名错未批"_s};
    QTest::newRow("full-width FROM is no sender")
        << u"ＦＲＯＭ: 123456@x\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("plain subject text")
        << u"Subject: 计算机文化基础期末考试\r\n"_s
        << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s << QStringList{u"m.eml"_s};
    QTest::newRow("subject in other case")
        << Exact.toLower() + u"\r\n"_s << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    // Not the exact line, but a mail reader shows the exam's subject: it is decoded.
    QTest::newRow("subject with trailing space")
        << Exact + u" \r\n"_s << u"cc\t 2 \tsubject\t 2 \tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("encoded subject in the body is no header")
        << u"\r\nSubject: =?UTF-8?B?6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?=\r\n"_s
        << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("encoded, then plain text")
        << u"Subject: =?UTF-8?B?6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?=\r\n"
           u"Subject: 计算机文化基础期末考试\r\n"_s
        << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s << QStringList{u"m.eml"_s};
    QTest::newRow("encoded, then other subject")
        << u"Subject: =?UTF-8?B?6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?=\r\n"
           u"Subject: re\r\n"_s
        << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("text without MIME fields begins with 07")
        << Good + u"\r\n0701班\r\n"_s
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("07 after the first line of the text")
        << Good + u"\r\n老师好\r\n0701班\r\n"_s
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("SUBJECT field, other text")
        << u"SUBJECT: hello\r\n"_s << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("subject of 7 characters")
        << u"Subject\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("exact, then other subject")
        << Exact + u"\r\nSubject: re\r\n"_s << u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("other, then exact subject")
        << u"Subject: re\r\n"_s + Exact + u"\r\n"_s
        << u"cc\t 2 \tsubject\t 2 \tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("exact, then plain text keeps 2")
        << Exact + u"\r\nsubject: 计算机文化基础期末考试\r\n"_s
        << u"cc\t 2 \tsubject\t 2 \tContent\t 0 \tm.eml\r\n"_s << QStringList{u"m.eml"_s};
    QTest::newRow("sender without @")
        << u"From: nobody\r\n"_s << u"错误\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{u"m.eml域名错未批"_s};
    QTest::newRow("from of 4 characters")
        << u"From\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("sender lines in the body")
        << Good + body + u"FROM the desk of 111222@x\r\nfromage\r\n"_s
        << u"123456\t111222\t错误\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s
        << QStringList{u"m.eml域名错未批"_s};
    QTest::newRow("Chinese characters before @")
        << u"From: 考生张三李四王@exam.cn\r\n"_s
        << u"生张三李四王\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("first @ counts")
        << u"From: ab123456@x@y\r\n"_s
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("MDc before the blank line")
        << u"MDcxNjQ1\r\n\r\nxyz\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("mdc and MDC") << u"\r\nmdcxNjQ1\r\nMDCxNjQ1\r\n"_s
                                 << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
                                 << QStringList{};
    QTest::newRow("MDc alone") << u"\r\nMDc\r\n"_s
                               << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
                               << QStringList{};
    QTest::newRow("line of spaces is not blank")
        << u"a\r\n   \r\nMDcxNjQ1\r\n"_s << u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tm.eml\r\n"_s
        << QStringList{};
    QTest::newRow("MDc in a later part")
        << u"a\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nMDcx\r\n"_s
        << u"cc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("CR alone ends a line")
        << u"From: 123456@x\r\rMDcx"_s
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("LF alone ends a line too")
        << u"From: 123456@x\n\nMDcx\nSubject: x"_s
        << u"123456\tcc\t 2 \tsubject\t 0 \tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("LF CR is two line ends")
        << u"From: 123456@x\n\rMDcx"_s
        << u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 2 \tm.eml\r\n"_s << QStringList{};
    QTest::newRow("both notes, in line order")
        << u"From: x\r\nSubject: 计算机文化基础期末考试!\r\n"_s
        << u"错误\tcc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n"_s
        << QStringList{u"m.eml域名错未批"_s, u"m.eml"_s};
}

void TestMailMark::oneMail()
{
    QFETCH(QString, mail);
    QFETCH(QString, row);
    QFETCH(QStringList, notes);
    MailSet folder({{u"m.eml"_s, gbk(mail)}});
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(fromAnsi(folder.sheet()), row);
    QCOMPARE(run.notes, notes);
}

void TestMailMark::sheetBytesAreAnsiWithCrLf()
{
    MailSet folder({{u"m.eml"_s, QByteArray("From: none\r\n")}});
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
        {u"a.eml"_s,
         "From: \"\xD5\xC5\xC8\xFD\" <123456@exam.cn>\r\nTo: <t@exam.cn>\r\n" + gbk(Exact) +
             "\r\nDate: Mon, 15 Jun 2026 09:41:07 +0800\r\n\r\nMDcwMQ==\r\n",
         "123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n",
         {}},
        {u"考生.eml"_s,
         "Cc: <1@b.cn>\r\nSubject: \xBC\xC6\xCB\xE3\xBB\xFA\xCE\xC4\xBB\xAF\xBB\xF9"
         "\xB4\xA1\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4\r\n\r\nMDcx\r\n",
         "cc\t 0 \tsubject\t 0 \tContent\t 2 \t\xBF\xBC\xC9\xFA.eml\r\n",
         {u"考生.eml"_s}}};
    QTest::newRow("sender cells as the lines come") << MailList{
        {u"s.eml"_s,
         "From: 123456@x\r\nfrom: none\r\n\r\nFROM: \xBF\xBC\xC9\xFA\xD5\xC5\xC8\xFD\xC0\xEE"
         "\xCB\xC4\xCD\xF5@x\r\n",
         "123456\t\xB4\xED\xCE\xF3\t\xC9\xFA\xD5\xC5\xC8\xFD\xC0\xEE\xCB\xC4\xCD\xF5\tcc\t 2 "
         "\tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 0 \ts.eml\r\n",
         {u"s.eml域名错未批"_s}},
        {u"empty.eml"_s,
         "",
         "cc\t 2 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 0 \tempty.eml\r\n",
         {}},
        {u"t.eml"_s,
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
    // Its rows, one a mail in name order, are kept whole in the tests' data folder; each row
    // ends with the mail's file name. 010004's text is sent as 8bit gb2312 and begins with
    // "07": a right answer.
    QMap<QString, QByteArray> rows;
    for (const QByteArray &line : readAll(QFINDTESTDATA("data/sample-exam-oe2.xls")).split('\n')) {
        if (!line.isEmpty())
            rows.insert(QString::fromLatin1(line.sliced(line.lastIndexOf('\t') + 1).chopped(1)),
                        line + '\n');
    }
    QCOMPARE(rows.size(), 5);
    const QMap<QString, QStringList> notesOf = {{u"010003.eml"_s, {u"010003.eml"_s}},
                                                {u"010005.eml"_s, {u"010005.eml域名错未批"_s}}};
    MailList mails;
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        mails.append({row.key(), {}, row.value(), notesOf.value(row.key())});
    const auto [sheet, notes] = expectedFor(folder.path(), mails);
    QCOMPARE(listEntries(folder.path() + u"/ornel"_s, u"*.eml"_s).size(), mails.size());
    QCOMPARE(folder.sheet(), sheet);
    QCOMPARE(run.notes, notes);
}

void TestMailMark::rowsFollowListing()
{
    const QMap<QString, QString> rows = {
        {u"a.eml"_s, u"123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n"_s},
        {u"考生.eml"_s, u"cc\t 0 \tsubject\t 0 \tContent\t 0 \t考生.eml\r\n"_s},
        {u"c.eml"_s, u"cc\t 2 \tsubject\t无标题\tContent\t 0 \tc.eml\r\n"_s},
        {u"d.EML"_s, u"123456\tcc\t 2 \tsubject\t无标题\tContent\t 0 \td.EML\r\n"_s},
    };
    MailSet folder({{u"a.eml"_s, gbk(Good + Exact + u"\r\n\r\nMDcx\r\n"_s)},
                    {u"考生.eml"_s, gbk(u"Cc: a@b.cn\r\nSubject: x\r\n"_s)},
                    {u"c.eml"_s, QByteArray()},
                    {u"d.EML"_s, gbk(Good)},
                    {u"e.txt"_s, gbk(Good)},
                    {u".hidden.eml"_s, gbk(Good)}});
    QDir(folder.path()).mkpath(u"ornel/folder.eml"_s);
    QVERIFY(!grade(folder.path()).failure);
    QString expected;
    const QStringList listed = listEntries(folder.path() + u"/ornel"_s, u"*.eml"_s);
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
             QSet<QString>({u"a.eml"_s, u"考生.eml"_s, u"c.eml"_s, u"d.EML"_s}));
    for (const QString &name : listed)
        expected += rows.value(name);
    QCOMPARE(fromAnsi(folder.sheet()), expected);
}

void TestMailMark::extraSendersNote_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QString>("notes");    // the notes column of oe2.xlsx
    QTest::addColumn<QByteArray>("cells"); // the sender cells of oe2.xls, kept as they were
    QTest::newRow("one sender") << QByteArray("From: <010101@exam.cn>\r\n") << QString()
                                << QByteArray("010101\t");
    QTest::newRow("a teacher's address quoted in the body")
        << QByteArray("From: <010101@exam.cn>\r\n\r\nFrom: teacher@school.cn\r\n")
        << u"多个发件人行：teacher"_s << QByteArray("010101\teacher\t");
    QTest::newRow("names and angle brackets")
        << QByteArray("From: \"A\" <010101@x.cn>\r\nFROM: \"B\" <010102@x.cn>\r\n"
                      "from:12345678@x.cn\r\n")
        << u"多个发件人行：010102 12345678"_s << QByteArray("010101\t010102\t345678\t");
    QTest::newRow("an extra sender line without @")
        << QByteArray("From: 010101@x.cn\r\nFrom nobody\r\n") << u"域名错未批；多个发件人行：错误"_s
        << gbk(u"010101\t错误\t"_s);
}

// The note on a mail with more than one sender line names the further senders' exam numbers
// as the lines write them, while oe2.xls keeps the six characters before the "@".
void TestMailMark::extraSendersNote()
{
    QFETCH(QByteArray, mail);
    QFETCH(QString, notes);
    QFETCH(QByteArray, cells);
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(u"s.xls"_s);
    MailRows rows;
    {
        SheetWriter sheet(sheetPath);
        sheet.setRowListener(&rows);
        MailGrader grader(
            sheet, [&](const QString &n) { rows.note(n); }, builtInExamSubject(),
            [&](const QString &examNumber) { rows.sender(examNumber); });
        grader.beginMail(u"m.eml"_s, u"m.eml"_s);
        grader.gradeText(mail);
        grader.endMail();
        sheet.close();
    }
    QVERIFY(readAll(sheetPath).startsWith(cells + "cc\t"));
    QCOMPARE(rows.rows().size(), 1);
    // None of these mails has a subject line, which the notes say too.
    QStringList expected{u"无主题行（oe2.xls 记为无标题）"_s};
    if (!notes.isEmpty())
        expected += notes.split(u"；"_s);
    QStringList got = mailRowNotes(rows.rows().constFirst()).split(u"；"_s);
    expected.sort();
    got.sort();
    QCOMPARE(got, expected);
}

void TestMailMark::findingsResetPerMail()
{
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(u"s.xls"_s);
    QStringList notes;
    {
        SheetWriter sheet(sheetPath);
        MailGrader grader(sheet, [&](const QString &n) { notes.append(n); });
        grader.beginMail(u"a.eml"_s, u"a.eml"_s);
        grader.gradeText(gbk(u"Cc: x@y.cn\r\n"_s + Exact + u"\r\n\r\nMDcx\r\n"_s));
        grader.endMail();
        grader.beginMail(u"b.eml"_s, u"b.eml"_s);
        QVERIFY(!grader.findings().CcSeen && !grader.findings().SubjectSeen &&
                !grader.findings().BlankSeen && !grader.findings().ContentSeen);
        // Only the plain text: the 2 of the mail before must not carry over.
        grader.gradeText(gbk(u"Subject: 计算机文化基础期末考试\r\nMDcx\r\n"_s));
        grader.endMail();
    }
    QCOMPARE(fromAnsi(readAll(sheetPath)), u"cc\t 0 \tsubject\t 2 \tContent\t 2 \ta.eml\r\n"
                                           u"cc\t 2 \tsubject\t 0 \tContent\t 0 \tb.eml\r\n"_s);
    QCOMPARE(notes, QStringList{u"b.eml"_s});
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
    const QString sheetPath = dir.filePath(u"s.xls"_s);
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
                grader.beginMail(u"m.eml"_s, u"m.eml"_s);
                grader.gradeText(text);
                grader.endMail();
                expected += "123456\tcc\t 0 \tsubject\t\xCE\xDE\xB1\xEA\xCC\xE2\tContent\t 2 "
                            "\tm.eml\r\n";
            }
            grader.beginMail(u"f.eml"_s, u"f.eml"_s);
            try {
                grader.gradeText(mail + "From@x" + lineEnd);
                failures << u"no failure at %1"_s.arg(n);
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
    const QString line = doubled ? u"f.eml line 11"_s : u"f.eml line 6"_s;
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
    MailSet folder({{u"m.eml"_s, "Subject: s\r\n" + line + "\r\n"}});
    const Run run = grade(folder.path());
    if (kind < 0) {
        QVERIFY(!run.failure);
        QVERIFY(folder.sheet().startsWith(line.mid(at - 7, 6) + '\t'));
        return;
    }
    QVERIFY(run.failure);
    QCOMPARE(int(run.failure->kind()), kind);
    QVERIFY2(run.failure->item().endsWith(u"ornel/m.eml line 2"_s),
             qPrintable(run.failure->message()));
    QCOMPARE(folder.sheet(), QByteArray());
}

// Enough mails that several are graded at once: the sheet and the notes are those of grading
// each mail alone, in listing order; a broken mail stops the run with the rows before it, its
// cells and notes up to the failure, and no workbook.
void TestMailMark::manyMailsAsOneAfterTheOther()
{
    // Mail i: a sender (or one without "@"), the exact subject or another in plain text, a
    // content line or none.
    const auto mailText = [](int i) {
        QString text = i % 7 == 3 ? u"From: nobody\r\n"_s
                                  : u"From: <%1@exam.cn>\r\n"_s.arg(100000 + i, 6, 10, QChar(u'0'));
        text += i % 5 == 1 ? u"Subject: 答卷 "_s + builtInExamSubject().text + u"\r\n"_s
                           : Exact + u"\r\n"_s;
        text += i % 3 == 0 ? u"\r\nMDcx\r\n"_s : u"\r\nhello\r\n"_s;
        return gbk(text);
    };
    constexpr int Count = 150;
    QList<std::pair<QString, QByteArray>> mails;
    QMap<QString, std::pair<QByteArray, QStringList>> alone; // each mail graded by itself
    for (int i = 0; i < Count; ++i) {
        const QString name = u"%1.eml"_s.arg(i);
        mails.append({name, mailText(i)});
        MailSet one({mails.last()});
        const Run run = grade(one.path());
        QVERIFY(!run.failure);
        alone.insert(name, {one.sheet(), run.notes});
    }
    MailSet folder(mails);
    const QStringList listed = listEntries(folder.path() + u"/ornel"_s, u"*.eml"_s);
    QCOMPARE(listed.size(), Count);
    QByteArray sheet;
    QStringList notes;
    for (const QString &name : listed) {
        sheet += alone.value(name).first;
        notes += alone.value(name).second;
    }
    Run run = grade(folder.path());
    QVERIFY(!run.failure);
    QCOMPARE(folder.sheet(), sheet);
    QCOMPARE(run.notes, notes);

    // The mail listed 100th now fails at its third line, after its two sender cells.
    const QString broken = listed[99];
    writeFile(folder.path() + u"/ornel/"_s + broken,
              "From: 123456@x\r\nFrom: 654321@y\r\nFrom@z\r\n");
    sheet.clear();
    notes.clear();
    for (const QString &name : listed.first(99)) {
        sheet += alone.value(name).first;
        notes += alone.value(name).second;
    }
    run = grade(folder.path());
    QVERIFY(run.failure);
    QVERIFY(run.failure->message().contains(broken + u" line 3"_s));
    QCOMPARE(folder.sheet(), sheet + "123456\t654321\t");
    QCOMPARE(run.notes, notes);
    QVERIFY(!QFile::exists(folder.path() + u"/oe2.xlsx"_s));
}

void TestMailMark::sheetKeepsCellsBeforeFailure()
{
    // The sender cells written before the failing line stay; nothing after them.
    MailSet folder({{u"m.eml"_s, "From: 123456@x\r\nFrom: 654321@y\r\nFrom@z\r\n"}});
    writeFile(folder.path() + u"/oe2.xls"_s, "earlier run");
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QCOMPARE(run.failure->kind(), ErrorKind::InvalidArgument);
    QVERIFY(run.failure->message().contains(u"m.eml line 3"_s));
    QCOMPARE(folder.sheet(), QByteArray("123456\t654321\t"));
}

// The folder the run is given, as a teacher may get it wrong: ornel/ missing is the wrong folder
// and leaves the sheets of the earlier run alone; an ornel/ without mails is graded, with a
// text that says so.
void TestMailMark::mailFolderSetUp_data()
{
    QTest::addColumn<QString>("setUp");    // what stands under the name ornel
    QTest::addColumn<int>("failure");      // the ErrorKind, -1: the run ends
    QTest::addColumn<QString>("doneLine"); // the second line of the text the run ends with
    QTest::newRow("no ornel") << u"none"_s << int(ErrorKind::PathNotFound) << QString();
    QTest::newRow("a file named ornel") << u"file"_s << int(ErrorKind::PathNotFound) << QString();
    QTest::newRow("a link to a mail folder")
        << u"link"_s << int(ErrorKind::PathFileAccess) << QString();
    QTest::newRow("ornel without mails")
        << u"empty"_s << -1
        << u"%1/ornel 中没有找到邮件（*.eml），成绩表为空；成绩在 %1/oe2.xls 和 %1/oe2.xlsx"_s;
    QTest::newRow("ORNEL holding no .eml")
        << u"other"_s << -1
        << u"%1/ORNEL 中没有找到邮件（*.eml），成绩表为空；成绩在 %1/oe2.xls 和 %1/oe2.xlsx"_s;
    QTest::newRow("ornel with two mails")
        << u"mails"_s << -1 << u"批阅了 2 封邮件，成绩在 %1/oe2.xls 和 %1/oe2.xlsx"_s;
}

void TestMailMark::mailFolderSetUp()
{
    QFETCH(QString, setUp);
    QFETCH(int, failure);
    QFETCH(QString, doneLine);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"oe2.xls"_s);
    const QString workbook = dir.filePath(u"oe2.xlsx"_s);
    writeFile(sheet, "old rows\r\n");
    writeFile(workbook, "old workbook");
    const QString ornel = dir.filePath(u"ornel"_s);
    if (setUp == u"file"_s) {
        writeFile(ornel, "From: 123456@x\r\n");
    } else if (setUp == u"link"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"mails"_s));
        writeFile(dir.filePath(u"mails/a.eml"_s), "From: 123456@x\r\n");
        QVERIFY(QFile::link(dir.filePath(u"mails"_s), ornel));
    } else if (setUp == u"empty"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"ornel"_s));
    } else if (setUp == u"other"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"ORNEL"_s));
        writeFile(dir.filePath(u"ORNEL/a.txt"_s), "From: 123456@x\r\n");
        writeFile(dir.filePath(u"ORNEL/.b.eml"_s), "From: 123456@x\r\n");
    } else if (setUp == u"mails"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"ornel"_s));
        writeFile(dir.filePath(u"ornel/a.eml"_s), "From: 123456@x\r\n");
        writeFile(dir.filePath(u"ornel/b.eml"_s), "From: 654321@x\r\n");
    }

    std::optional<MailGradingSummary> summary;
    std::optional<LabError> error;
    try {
        summary = GradeMails(dir.path(), [](const QString &) {});
    } catch (const LabError &e) {
        error = e;
    }
    if (failure >= 0) {
        QVERIFY(error);
        QCOMPARE(int(error->kind()), failure);
        QCOMPARE(error->item(), setUp == u"link"_s || setUp == u"file"_s || setUp == u"none"_s
                                    ? ornel
                                    : QString());
        QCOMPARE(readAll(sheet), QByteArray("old rows\r\n"));
        QCOMPARE(readAll(workbook), QByteArray("old workbook"));
        return;
    }
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(gradingDoneLines(*summary), (QStringList{u"批阅结束"_s, doneLine.arg(dir.path())}));
    QCOMPARE(readAll(sheet).count("\r\n"), setUp == u"mails"_s ? 2 : 0);
    QVERIFY(readAll(workbook).startsWith("PK"));
}

void TestMailMark::sheetCannotBeOpened()
{
    MailSet folder({{u"m.eml"_s, "From: none\r\n"}});
    QDir(folder.path()).mkdir(u"oe2.xls"_s);
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QVERIFY(run.failure->item().endsWith(u"/oe2.xls"_s));
    QVERIFY2(run.notes.isEmpty(), "no mail may be read before the sheet is open");
}

void TestMailMark::unreadableMail_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("no read permission") << u"file"_s;
    QTest::newRow("socket named like a mail") << u"socket"_s;
    // Neither is a mail: a pipe without a writer would keep the run waiting, and a device
    // (such as /dev/zero) may never end.
    QTest::newRow("pipe named like a mail") << u"fifo"_s;
    QTest::newRow("link to a device") << u"device"_s;
    // Nothing in ornel/ is followed out of it.
    QTest::newRow("link to a mail") << u"mail link"_s;
    QTest::newRow("link to a folder") << u"folder link"_s;
    QTest::newRow("dangling link") << u"dangling"_s;
}

// A listed mail that cannot be opened stops the run naming it, before any cell of its row.
void TestMailMark::unreadableMail()
{
    QFETCH(QString, entry);
    MailSet folder;
    const QString path = folder.path() + u"/ornel/m.eml"_s;
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    if (entry == u"socket"_s) {
        // Opening a Unix socket as a file fails even for root.
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    } else if (entry == u"fifo"_s) {
        QVERIFY(::mkfifo(native.constData(), 0644) == 0);
    } else if (entry == u"device"_s) {
        QVERIFY(QFile::link(u"/dev/null"_s, path));
    } else if (entry == u"mail link"_s) {
        writeFile(folder.path() + u"/outside.eml"_s, "From: 123456@x\r\n");
        QVERIFY(QFile::link(folder.path() + u"/outside.eml"_s, path));
    } else if (entry == u"folder link"_s) {
        QVERIFY(QFile::link(folder.path(), path));
    } else if (entry == u"dangling"_s) {
        QVERIFY(QFile::link(folder.path() + u"/gone"_s, path));
    } else {
        if (::geteuid() == 0)
            QSKIP("root reads files without read permission");
        writeFile(path, "From: 123456@x\r\n");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    QCOMPARE(listEntries(folder.path() + u"/ornel"_s, u"*.eml"_s), QStringList{u"m.eml"_s});
    const Run run = grade(folder.path());
    if (fd >= 0)
        ::close(fd);
    QVERIFY(run.failure);
    const bool link = entry.contains(u"link"_s) || entry == u"dangling"_s || entry == u"device"_s;
    QCOMPARE(run.failure->kind(), link ? ErrorKind::PathFileAccess : ErrorKind::OpenFailed);
    QVERIFY2(run.failure->item().endsWith(u"ornel/m.eml"_s), qPrintable(run.failure->message()));
    QCOMPARE(folder.sheet(), QByteArray());
}

namespace {

QByteArray mimeMail(const QString &name)
{
    return readAll(QStringLiteral(LAB_MIME_MAILS "/") + name);
}

} // namespace

void TestMailMark::otherClients_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("subject"); // the subject score
    QTest::addColumn<int>("content"); // the content score
    QTest::addColumn<bool>("note");   // the file name is noted

    // The lab's client: the line tests alone give both 2s.
    QTest::newRow("gb2312 base64 subject and text") << u"lab-client.eml"_s << 2 << 2 << false;
    // Its base64 of "07" followed by a Chinese character begins "MDe".
    QTest::newRow("text 07 and a Chinese character")
        << u"lab-client-07-chinese.eml"_s << 2 << 2 << false;
    QTest::newRow("?b? in lower case") << u"subject-lower-b.eml"_s << 2 << 2 << false;
    QTest::newRow("GBK charset name") << u"subject-gbk.eml"_s << 2 << 2 << false;
    QTest::newRow("UTF-8 subject") << u"subject-utf8.eml"_s << 2 << 2 << false;
    QTest::newRow("charset name of ICU only") << u"subject-x-gbk.eml"_s << 2 << 2 << false;
    QTest::newRow("UTF-8 text as 8bit") << u"body-8bit.eml"_s << 2 << 2 << false;
    QTest::newRow("UTF-8 text quoted-printable") << u"body-qp.eml"_s << 2 << 2 << false;
    QTest::newRow("two encoded words folded") << u"subject-folded.eml"_s << 2 << 2 << false;
    QTest::newRow("Q encoding, folded after the name") << u"subject-q.eml"_s << 2 << 2 << false;
    QTest::newRow("Q encoding, more text after spaces")
        << u"subject-q-extra.eml"_s << 0 << 2 << true;
    QTest::newRow("encoded, more text before") << u"subject-extra.eml"_s << 0 << 2 << true;
    QTest::newRow("encoded, other text") << u"subject-wrong.eml"_s << 0 << 2 << false;
    QTest::newRow("UTF-8 plain-text subject") << u"subject-plain-utf8.eml"_s << 0 << 2 << true;
    QTest::newRow("alternative, text part base64") << u"alternative.eml"_s << 2 << 2 << false;
    QTest::newRow("07 only in the HTML part") << u"html-07-only.eml"_s << 2 << 0 << false;
    QTest::newRow("attachment named by an encoded word") << u"attachment.eml"_s << 2 << 2 << false;
    QTest::newRow("encoded word not closed") << u"subject-broken-word.eml"_s << 0 << 2 << false;
    QTest::newRow("broken base64 text") << u"body-broken-base64.eml"_s << 2 << 0 << false;
    // Longer than what is read first.
    QTest::newRow("long: text, then attachment") << u"long-text-first.eml"_s << 2 << 2 << false;
    QTest::newRow("long: attachment, then text")
        << u"long-attachment-first.eml"_s << 2 << 2 << false;
    QTest::newRow("long: text") << u"long-text.eml"_s << 2 << 2 << false;
    QTest::newRow("long: HTML, then text") << u"long-html-first.eml"_s << 2 << 0 << false;
    QTest::newRow("long: header") << u"long-header.eml"_s << 2 << 2 << false;
}

// Right answers from the clients examinees use score as from the lab's own client; what a
// mail reader cannot read as the right subject or text scores as the line tests say.
void TestMailMark::otherClients()
{
    QFETCH(QString, file);
    QFETCH(int, subject);
    QFETCH(int, content);
    QFETCH(bool, note);
    const QByteArray bytes = mimeMail(file);
    QVERIFY2(bytes.startsWith("Content-Type") || bytes.startsWith("MIME") ||
                 bytes.startsWith("From"),
             qPrintable(file));
    MailSet folder({{u"m.eml"_s, bytes}});
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(folder.sheet(), "123456\tcc\t 2 \tsubject\t " + QByteArray::number(subject) +
                                 " \tContent\t " + QByteArray::number(content) + " \tm.eml\r\n");
    QCOMPARE(run.notes, note ? QStringList{u"m.eml"_s} : QStringList{});
}

void TestMailMark::mimeReading_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("encoded");
    QTest::addColumn<QString>("text"); // how the text begins

    const QString exam = builtInExamSubject().text;
    QTest::newRow("gb2312 base64") << u"lab-client.eml"_s << exam << true << u"07 计算机"_s;
    QTest::newRow("folded words joined")
        << u"subject-folded.eml"_s << exam << true << u"07 计算机"_s;
    QTest::newRow("_ is a space") << u"subject-q-extra.eml"_s << exam + u" 张三 作业"_s << true
                                  << u"07 计算机"_s;
    QTest::newRow("plain UTF-8 field")
        << u"subject-plain-utf8.eml"_s << exam << false << u"07 计算机"_s;
    QTest::newRow("unclosed word is text")
        << u"subject-broken-word.eml"_s << u"=?gb2312?B?vMbL47v6zsS7r7v5tKHG2sSpv7zK1A=="_s << false
        << u"07 计算机"_s;
    QTest::newRow("quoted-printable UTF-8")
        << u"body-qp.eml"_s << exam << true << u"07 计算机文化基础期末考试作业，张三"_s;
    QTest::newRow("text part before HTML")
        << u"alternative.eml"_s << exam << true << u"07班 张三"_s;
    QTest::newRow("HTML is no text part first")
        << u"html-07-only.eml"_s << exam << true << u"老师好"_s;
    QTest::newRow("attachment passed over")
        << u"attachment.eml"_s << exam << true << u"07 计算机"_s;
    // A forwarded mail's text is not the sender's, though it comes first.
    QTest::newRow("forwarded mail passed over")
        << u"forwarded.eml"_s << exam << true << u"老师好"_s;
    // Longer than what is read first: where its first lines do not tell, the whole mail is read.
    QTest::newRow("long: text before attachment")
        << u"long-text-first.eml"_s << exam << true << u"07 计算机"_s;
    QTest::newRow("long: text after attachment")
        << u"long-attachment-first.eml"_s << exam << true << u"07 计算机"_s;
    QTest::newRow("long: text") << u"long-text.eml"_s << exam << true << u"07 计算机"_s;
    QTest::newRow("long: HTML before text")
        << u"long-html-first.eml"_s << exam << true << u"老师好"_s;
    QTest::newRow("long: subject at the header's end")
        << u"long-header.eml"_s << exam << true << u"07 计算机"_s;
}

// What a mail reader makes of a mail: the decoded subject, whether it was encoded, the text.
void TestMailMark::mimeReading()
{
    QFETCH(QString, file);
    QFETCH(QString, subject);
    QFETCH(bool, encoded);
    QFETCH(QString, text);
    const QByteArray bytes = mimeMail(file);
    const std::optional<MimeSubject> read = readSubject(bytes);
    QVERIFY(read);
    QCOMPARE(read->text, subject);
    QCOMPARE(read->encoded, encoded);
    const QString first = readFirstText(bytes);
    QVERIFY2(first.startsWith(text), qPrintable(first));
    // Read again from the file, as the grader does, it gives the same.
    const QString path = QStringLiteral(LAB_MIME_MAILS "/") + file;
    const FileHandle fd = openRegularFile(path);
    const MailInput input(fd.get(), bytes.size(), path);
    const std::optional<MimeSubject> fromFile = readSubject(input);
    QVERIFY(fromFile);
    QCOMPARE(fromFile->text, read->text);
    QCOMPARE(fromFile->encoded, read->encoded);
    QCOMPARE(readFirstText(input).left(64), first.left(64));
}

void TestMailMark::plainStructureReadsAsParser_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<bool>("plain"); // read without GMime's parser
    for (const QString &name : QDir(QStringLiteral(LAB_MIME_MAILS)).entryList(QDir::Files))
        QTest::addRow("%s", qPrintable(name))
            << readAll(QStringLiteral(LAB_MIME_MAILS "/") + name)
            << (name != u"forwarded.eml"_s); // a message inside is for GMime
    const QByteArray head = "MIME-Version: 1.0\r\nFrom: <010101@exam.cn>\r\n";
    const QByteArray text = "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n\r\n0701\xE7\x8F\xAD\r\n";
    const QByteArray html = "Content-Type: text/html; charset=utf-8\r\n\r\n<p>0702</p>\r\n";
    const auto mixed = [&](const QByteArray &boundary, const QList<QByteArray> &parts,
                           const QByteArray &close = "--") {
        QByteArray mail = head + "Content-Type: multipart/mixed; boundary=\"" + boundary +
                          "\"\r\n\r\npreamble\r\n";
        for (const QByteArray &part : parts)
            mail += "--" + boundary + "\r\n" + part;
        return mail + "--" + boundary + close + "\r\nepilogue\r\n";
    };
    QTest::newRow("text and html") << mixed("b1", {text, html}) << true;
    QTest::newRow("html first") << mixed("b1", {html, text}) << true;
    QTest::newRow("html only") << mixed("b1", {html}) << true;
    QTest::newRow("nested alternative")
        << mixed("b1", {"Content-Type: multipart/alternative; boundary=b2\r\n\r\n--b2\r\n" + html +
                            "--b2\r\n" + text + "--b2--\r\n",
                        "Content-Type: application/msword\r\nContent-Disposition: attachment;"
                        " filename=\"a.doc\"\r\n\r\nAAAA\r\n"})
        << true;
    QTest::newRow("text attachment first")
        << mixed("b1", {"Content-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\n"
                        "0799\r\n",
                        text})
        << true;
    QTest::newRow("inline text with a name")
        << mixed("b1", {"Content-Type: text/plain\r\nContent-Disposition: inline; "
                        "filename=a.txt\r\n\r\n0711\r\n"})
        << true;
    QTest::newRow("part without a header") << mixed("b1", {"\r\n0712 text\r\n"}) << true;
    QTest::newRow("quoted-printable")
        << mixed("b1", {"Content-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: "
                        "Quoted-Printable\r\n\r\n07=D6=D0=CE=C4\r\n"})
        << true;
    QTest::newRow("base64 without a charset, not UTF-8")
        << mixed("b1", {"Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                        QByteArray("07\xD6\xD0\xCE\xC4").toBase64() + "\r\n"})
        << true;
    QTest::newRow("LF line ends") << mixed("b1", {text, html}).replace("\r\n", "\n") << true;
    QTest::newRow("folded content type")
        << QByteArray(head + "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n--b1\r\n" +
                      text + "--b1--\r\n")
        << true;
    // Beyond the plain reader: GMime reads these.
    QTest::newRow("CR line ends") << mixed("b1", {text, html}).replace("\r\n", "\r") << false;
    QTest::newRow("no MIME-Version") << mixed("b1", {text}).sliced(19) << false;
    QTest::newRow("boundary with spaces after it")
        << mixed("b1", {text, html}).replace("--b1\r\n", "--b1  \r\n") << false;
    QTest::newRow("end line missing") << mixed("b1", {text, html}, "") << false;
    QTest::newRow("boundary a prefix of a line")
        << mixed("b1", {"Content-Type: text/plain\r\n\r\n--b1x\r\n0701\r\n"}) << false;
    QTest::newRow("charset in RFC 2231 form")
        << mixed("b1", {"Content-Type: text/plain; charset*=utf-8''x\r\n\r\n0701\r\n"}) << false;
    QTest::newRow("comment in the content type")
        << mixed("b1", {"Content-Type: text/plain (note); charset=utf-8\r\n\r\n0701\r\n"}) << false;
    QTest::newRow("uuencode") << mixed("b1", {"Content-Transfer-Encoding: x-uuencode\r\n\r\n"
                                              "begin 644 a\r\n"})
                              << false;
    QTest::newRow("content type twice")
        << mixed("b1", {"Content-Type: text/html\r\nContent-Type: text/plain\r\n\r\n0701\r\n"})
        << false;
    QTest::newRow("message inside")
        << mixed("b1", {"Content-Type: message/rfc822\r\n\r\n" + head + "\r\n0701\r\n", text})
        << false;
    QTest::newRow("a bare LF before a boundary of a CR LF mail")
        << mixed("b1", {"Content-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: "
                        "base64\r\n\r\nMDcwMbDgIDAxMDAwNQ0KwM/KpsT6usOjrNXiysfO0rXExtrEqb+8\r\n"
                        "tPC+7aGj\n",
                        html})
        << false;
    QTest::newRow("a field name of other characters")
        << mixed("b1", {"Subj;ect: x\r\nContent-Type: text/plain\r\n\r\n0701\r\n"}) << false;
    QTest::newRow("header line without a name")
        << mixed("b1", {"Content-Type: text/plain\r\nno colon here\r\n\r\n0701\r\n"}) << false;
}

// The plain structure reader gives what GMime's parser gives, and only takes the mails it
// is sure of.
void TestMailMark::plainStructureReadsAsParser()
{
    QFETCH(QByteArray, mail);
    QFETCH(bool, plain);
    QCOMPARE(plainStructure(mail), plain);
    const QString quick = readFirstText(mail);
    readWithParserOnly(true);
    const auto back = qScopeGuard([] { readWithParserOnly(false); });
    const QString parsed = readFirstText(mail);
    QCOMPARE(quick.left(64), parsed.left(64));
    // Through the grader, which hands the reader the lines it found.
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(u"s.xls"_s);
    QByteArray sheets[2];
    for (const bool parserOnly : {false, true}) {
        readWithParserOnly(parserOnly);
        {
            SheetWriter sheet(sheetPath);
            MailGrader grader(sheet, [](const QString &) {});
            grader.beginMail(u"m.eml"_s, u"m.eml"_s);
            grader.gradeText(mail);
            grader.endMail();
            sheet.close();
        }
        sheets[parserOnly] = readAll(sheetPath);
    }
    QCOMPARE(sheets[0], sheets[1]);
}

// Both readers over mutated copies of the test mails: cut bytes, inserted structure pieces,
// changed bytes, repeated runs. Whatever the plain reader takes, it reads as GMime does.
void TestMailMark::plainStructureAgreesOnMutatedMails()
{
    QList<QByteArray> mails;
    for (const QString &name : QDir(QStringLiteral(LAB_MIME_MAILS)).entryList(QDir::Files))
        mails.append(readAll(QStringLiteral(LAB_MIME_MAILS "/") + name));
    QVERIFY(!mails.isEmpty());
    const QByteArrayList pieces = {"\r\n",       "\n",        "--",
                                   "\r",         "=",         ";",
                                   "\"",         " ",         "\t",
                                   ":",          "boundary=", "Content-Type: text/plain\r\n",
                                   "\r\n\r\n",   "base64",    "charset=gbk",
                                   "attachment", "07"};
    QRandomGenerator random(20261231);
    int plain = 0;
    const auto back = qScopeGuard([] { readWithParserOnly(false); });
    for (int round = 0; round < 60; ++round) {
        for (QByteArray mail : std::as_const(mails)) {
            for (int edit = 1 + random.bounded(6); edit > 0 && !mail.isEmpty(); --edit) {
                const qsizetype at = random.bounded(mail.size());
                switch (random.bounded(4)) {
                case 0:
                    mail.remove(at, 1 + random.bounded(8));
                    break;
                case 1:
                    mail.insert(at, pieces[random.bounded(pieces.size())]);
                    break;
                case 2:
                    mail[at] = char(random.bounded(256));
                    break;
                default:
                    mail.insert(random.bounded(mail.size()), mail.mid(at, 1 + random.bounded(200)));
                    break;
                }
            }
            plain += plainStructure(mail);
            readWithParserOnly(false);
            const QString quick = readFirstText(mail).left(64);
            readWithParserOnly(true);
            const QString parsed = readFirstText(mail).left(64);
            if (quick != parsed)
                QFAIL(qPrintable(u"plain reader %1, GMime %2, for:\n%3"_s.arg(
                    quick, parsed, QString::fromLatin1(mail.left(2000)))));
        }
    }
    // The mutations leave many mails the plain reader takes.
    QVERIFY2(plain > 100, qPrintable(QString::number(plain)));
}

void TestMailMark::piecesGradeAsWholeMails_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("pieceBytes");
    for (const char *lineEnd : {"\r\n", "\r", "\n"}) {
        const QByteArray shown = QByteArray(lineEnd).replace('\r', "CR ").replace('\n', "LF ");
        for (const int piece : {1, 2, 7, 63, 64, 65, 100, 4096})
            QTest::addRow("%spieces of %d", shown.constData(), piece)
                << QByteArray(lineEnd) << piece;
    }
}

// A mail file is read in pieces: wherever a line or its line end falls, across pieces or in
// one, and however long a line is, the sheet and the notes are those of the whole mails.
void TestMailMark::piecesGradeAsWholeMails()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, pieceBytes);
    const QByteArray &e = lineEnd;
    const QByteArray subject = gbk(builtInExamSubject().text);
    QList<std::pair<QString, QByteArray>> mails;
    // Long sender and subject lines, a long cc line, a long text line, no end after the last.
    mails.append({u"long.eml"_s, "From: " + QByteArray(300, 'x') + "123456@exam.cn" + e +
                                     "Subject: " + QByteArray(200, 'y') + subject + e + "cC" +
                                     QByteArray(150, 'y') + e + e + "MDc" + QByteArray(500, 'z')});
    // A GBK name before the "@", longer than what is kept of other lines.
    mails.append({u"gbk.eml"_s, gbk(u"From: \"%1\" <654321@exam.cn>"_s.arg(QString(40, u'张'))) +
                                    e + gbk(Exact) + e + e + "MDcx" + e});
    // Long lines that begin as a prefix does but meet no test, before the lines that do.
    mails.append({u"prefixes.eml"_s, "s" + QByteArray(300, 'q') + e + "f" + QByteArray(300, 'r') +
                                         e + "M" + QByteArray(90, 'D') + e + gbk(Exact) + e +
                                         Good.toLatin1() + e + "MDcy" + e});
    // Empty lines only, and an empty mail.
    mails.append({u"blank.eml"_s, e + e + e});
    mails.append({u"empty.eml"_s, QByteArray()});
    // Mails as other clients write them, read as a mail reader does.
    for (const QString &name : QDir(QStringLiteral(LAB_MIME_MAILS)).entryList({u"*.eml"_s}))
        mails.append({u"mime-"_s + name, mimeMail(name)});

    MailSet folder(mails);
    QByteArray expected;
    QStringList expectedNotes;
    {
        QTemporaryDir dir;
        const QString sheetPath = dir.filePath(u"s.xls"_s);
        {
            SheetWriter sheet(sheetPath);
            MailGrader grader(sheet, [&](const QString &note) { expectedNotes.append(note); });
            const QString ornel = folder.path() + u"/ornel"_s;
            for (const QString &name : listEntries(ornel, u"*.eml"_s)) {
                const QString path = joinPath(ornel, name);
                grader.beginMail(name, path);
                grader.gradeText(readAll(path));
                grader.endMail();
            }
        }
        expected = readAll(sheetPath);
    }
    setMailPieceBytes(pieceBytes);
    const auto restore = qScopeGuard([] { setMailPieceBytes(0); });
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(folder.sheet(), expected);
    QCOMPARE(run.notes, expectedNotes);
    // The long lines were graded as such: the sender after 300 bytes, the cc line, the text.
    QVERIFY(expected.contains("123456\tcc\t 0 \tsubject\t 0 \tContent\t 2 \tlong.eml\r\n"));
}

// A mail of tens of megabytes is graded, and read again as a mail reader does, without the
// process holding it whole: its peak memory grows by far less than the mail.
void TestMailMark::structureBounds_data()
{
    QTest::addColumn<int>("parts");       // tiny parts before the text part
    QTest::addColumn<int>("headerLines"); // header lines of the text part
    QTest::addColumn<int>("content");     // the content cell
    // 1000 lines that begin with "--" are read: the parts' boundary lines and the text's.
    QTest::newRow("997 parts, then the text") << 997 << 1 << 2;
    QTest::newRow("1100 parts, then the text") << 1100 << 1 << 0;
    QTest::newRow("9000 header lines") << 1 << 9000 << 2;
    QTest::newRow("11000 header lines") << 1 << 11000 << 0;
    QTest::newRow("200000 parts") << 200000 << 1 << 0;
    QTest::newRow("a million header lines") << 1 << 1000000 << 0;
}

// Of a mail read from its file, GMime's parser is given the beginning within bounds on its
// structure: a text beyond them is not looked for, and the room taken stays small.
void TestMailMark::structureBounds()
{
    QFETCH(int, parts);
    QFETCH(int, headerLines);
    QFETCH(int, content);
    MailSet folder;
    {
        QFile mail(folder.path() + u"/ornel/123456.eml"_s);
        QVERIFY(mail.open(QIODevice::WriteOnly));
        QByteArray bytes = "From: <123456@exam.cn>\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
        for (int i = 0; i < parts; ++i)
            bytes += "--b\r\nContent-Type: application/x-part\r\n\r\nx\r\n";
        bytes += "--b\r\nContent-Type: text/plain; charset=utf-8\r\n";
        for (int i = 1; i < headerLines; ++i)
            bytes += "X-Filler: " + QByteArray::number(i) + "\r\n";
        bytes += "\r\n07 text\r\n--b--\r\n";
        QCOMPARE(mail.write(bytes), bytes.size());
    }
    // Read in small pieces, the mail is never held whole: it is read again from its file.
    setMailPieceBytes(4096);
    const auto back = qScopeGuard([] { setMailPieceBytes(0); });
    rusage before{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &before), 0);
    const Run run = grade(folder.path());
    rusage after{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &after), 0);
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(
        folder.sheet(),
        u"123456\tcc\t 2 \tsubject\t 0 \tContent\t %1 \t123456.eml\r\n"_s.arg(content).toLatin1());
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    QVERIFY2(grownKb < 48 * 1024, qPrintable(u"peak grew by %1 KB"_s.arg(grownKb)));
}

void TestMailMark::largeMailNotHeldWhole()
{
    MailSet folder;
    {
        QFile mail(folder.path() + u"/ornel/123456.eml"_s);
        QVERIFY(mail.open(QIODevice::WriteOnly));
        // An encoded subject, and the text after the attachment: both need the whole reading.
        mail.write(
            "From: <123456@exam.cn>\r\nSubject: =?gb2312?B?vMbL47v6zsS7r7v5tKHG2sSpv7zK1A==?=\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
            "--b\r\nContent-Type: application/msword\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n");
        const QByteArray line = QByteArray(76, 'Q') + "\r\n";
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += line;
        for (int i = 0; i < 520; ++i)
            QCOMPARE(mail.write(block), block.size());
        mail.write("--b\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n07 " + gbk(u"计算机"_s) +
                   "\r\n--b--\r\n");
        QVERIFY(mail.size() > 40 * 1000 * 1000);
    }
    rusage before{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &before), 0);
    const Run run = grade(folder.path());
    rusage after{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &after), 0);
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(folder.sheet(), "123456\tcc\t 2 \tsubject\t 2 \tContent\t 2 \t123456.eml\r\n");
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    QVERIFY2(grownKb < 8 * 1024, qPrintable(u"peak grew by %1 KB"_s.arg(grownKb)));
}

void TestMailMark::subjectField_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("subject");
    const QByteArray word = "=?utf-8?b?6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?=";
    QTest::newRow("last of two fields") << "Subject: " + word + "\r\nSubject: other\r\n\r\nx\r\n"
                                        << true << u"other"_s;
    QTest::newRow("name in capitals, LF, folded with a tab") << "SUBJECT:\n\t" + word + "\n\nx\n"
                                                             << true << builtInExamSubject().text;
    QTest::newRow("continuation of another field") << "To: a\r\n Subject: " + word + "\r\n\r\n"
                                                   << false << QString();
    QTest::newRow("field of the body") << "From: a\r\n\r\nSubject: " + word + "\r\n"
                                       << false << QString();
    QTest::newRow("other name ending in Subject") << "X-Subject: " + word + "\r\n"
                                                  << false << QString();
    QTest::newRow("header without an empty line")
        << "From: a\r\nSubject: " + word << true << builtInExamSubject().text;
}

// The Subject field is taken from the mail's header only, the last one, however folded.
void TestMailMark::subjectField()
{
    QFETCH(QByteArray, mail);
    QFETCH(bool, found);
    QFETCH(QString, subject);
    const std::optional<MimeSubject> read = readSubject(mail);
    QCOMPARE(bool(read), found);
    if (read)
        QCOMPARE(read->text, subject);
}

// Decoding a Subject field takes time in proportion to its length: four times the words take
// about four times as long (a decoder that joins the words anew for each one takes sixteen).
void TestMailMark::subjectDecodingLinear()
{
    const auto fieldOf = [](int words) {
        QByteArray mail = "Subject: ";
        const QByteArray word = "=?gb2312?B?" + gbk(u"计算机"_s).toBase64() + "?=";
        for (int i = 0; i < words; ++i)
            mail += (i ? "\r\n " : "") + word;
        return mail + "\r\n\r\n";
    };
    const auto fastest = [](const QByteArray &mail) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            const std::optional<MimeSubject> read = readSubject(mail);
            best = std::min(best, timer.nsecsElapsed());
            if (!read || read->text.size() < 3)
                return qint64(-1);
        }
        return best;
    };
    const qint64 small = fastest(fieldOf(4000));
    const qint64 large = fastest(fieldOf(16000));
    QVERIFY(small > 0 && large > 0);
    QVERIFY2(
        large < 10 * small,
        qPrintable(u"4,000 words %1 ms, 16,000 words %2 ms"_s.arg(small / 1e6).arg(large / 1e6)));
}

// The exam subject as a client folds it over several encoded words: each word's B or Q encoding
// undone on its own (the padding of a word ends that word only), the words' text compared
// joined. `cuts` are the byte offsets in the subject's bytes where a new word begins,
// `encodings` the letter of each word.
void TestMailMark::foldedSubject_data()
{
    QTest::addColumn<QByteArray>("charset"); // as the words name it
    QTest::addColumn<bool>("utf8");          // the subject's bytes: UTF-8, else GBK
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<QByteArray>("encodings");
    // GBK: two bytes a character, so words of 2, 4 and 6 bytes end in "=", "==" and no padding.
    QTest::newRow("GBK, first word 2 bytes")
        << QByteArray("gbk") << false << QList<int>{2} << QByteArray("BB");
    QTest::newRow("GBK, first word 4 bytes")
        << QByteArray("GBK") << false << QList<int>{4} << QByteArray("BB");
    QTest::newRow("GBK, first word 6 bytes")
        << QByteArray("gbk") << false << QList<int>{6} << QByteArray("bb");
    QTest::newRow("gb2312, words of 4, 2 and 10 bytes")
        << QByteArray("gb2312") << false << QList<int>{4, 6, 16} << QByteArray("BBBB");
    QTest::newRow("gb2312, a word per character")
        << QByteArray("gb2312") << false << QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}
        << QByteArray("BBBBBBBBBBB");
    QTest::newRow("GBK, Q then B then Q")
        << QByteArray("gbk") << false << QList<int>{4, 10} << QByteArray("QBq");
    // UTF-8: three bytes a character; a word of 1, 2 or 4 bytes splits one (as some clients
    // do), and its bytes join those of the next word into the character.
    QTest::newRow("UTF-8, first word 3 bytes")
        << QByteArray("utf-8") << true << QList<int>{3} << QByteArray("BB");
    QTest::newRow("UTF-8, first word 6 bytes")
        << QByteArray("UTF-8") << true << QList<int>{6} << QByteArray("BB");
    QTest::newRow("UTF-8, first word 1 byte")
        << QByteArray("utf-8") << true << QList<int>{1} << QByteArray("BB");
    QTest::newRow("UTF-8, first word 2 bytes")
        << QByteArray("utf-8") << true << QList<int>{2} << QByteArray("BB");
    QTest::newRow("UTF-8, words of 4, 5 and 3 bytes")
        << QByteArray("utf-8") << true << QList<int>{4, 9, 12} << QByteArray("BBBB");
    QTest::newRow("UTF-8, B then Q then B")
        << QByteArray("utf-8") << true << QList<int>{7, 20} << QByteArray("BqB");
}

void TestMailMark::foldedSubject()
{
    QFETCH(QByteArray, charset);
    QFETCH(bool, utf8);
    QFETCH(QList<int>, cuts);
    QFETCH(QByteArray, encodings);
    const QString text = builtInExamSubject().text;
    const QByteArray bytes = utf8 ? text.toUtf8() : gbk(text);
    QList<QByteArray> words;
    cuts.append(int(bytes.size()));
    for (qsizetype i = 0, from = 0; i < cuts.size(); from = cuts[i], ++i) {
        const QByteArray part = bytes.sliced(from, cuts[i] - from);
        const char e = encodings[i];
        QByteArray encoded;
        if (e == 'B' || e == 'b') {
            encoded = part.toBase64();
        } else {
            for (const char c : part)
                encoded += '=' + QByteArray(1, c).toHex().toUpper();
        }
        words.append("=?" + charset + '?' + e + '?' + encoded + "?=");
    }
    const QByteArray field = words.join("\r\n ");
    const QByteArray mail = "From: <123456@exam.cn>\r\nSubject: " + field + "\r\n\r\nMDcgYW5z\r\n";
    const std::optional<MimeSubject> read = readSubject(mail);
    QVERIFY(read);
    QCOMPARE(read->text, text);
    QVERIFY(read->encoded);

    // Through a grading run: the right subject scores 2, one character off scores 0, and the
    // subject with more text after it gets the note.
    QByteArray wrong = mail;
    wrong.replace("Subject: ", "Subject: =?utf-8?B?" + u"新"_s.toUtf8().toBase64() + "?= ");
    MailSet folder({{u"right.eml"_s, mail}, {u"more.eml"_s, wrong}});
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    const QByteArray sheet = folder.sheet();
    QVERIFY2(sheet.contains("subject\t 2 \tContent\t 2 \tright.eml\r\n"), sheet.constData());
    QVERIFY2(sheet.contains("subject\t 0 \tContent\t 2 \tmore.eml\r\n"), sheet.constData());
    QCOMPARE(run.notes, QStringList{u"more.eml"_s});
}

void TestMailMark::decodedSubjectNoteInLineOrder_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QStringList>("notes");
    const QByteArray extra = "Subject: =?UTF-8?B?5Zue5aSN77ya6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr"
                             "6ICD6K+V?=\r\n";
    QTest::newRow("sender note after the subject")
        << extra + "From: nobody\r\n\r\nfrom the teacher\r\n"
        << QStringList{u"m.eml"_s, u"m.eml域名错未批"_s, u"m.eml域名错未批"_s};
    QTest::newRow("sender note before the subject")
        << "From: nobody\r\n" + extra + "\r\nfrom the teacher\r\n"
        << QStringList{u"m.eml域名错未批"_s, u"m.eml"_s, u"m.eml域名错未批"_s};
    QTest::newRow("folded after the name")
        << QByteArray("Subject:\r\n =?UTF-8?B?6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?= x\r\n"
                      "From: a\r\n")
        << QStringList{u"m.eml"_s, u"m.eml域名错未批"_s};
}

// The note for a decoded subject stands where its line stands among the mail's other notes.
void TestMailMark::decodedSubjectNoteInLineOrder()
{
    QFETCH(QByteArray, mail);
    QFETCH(QStringList, notes);
    MailSet folder({{u"m.eml"_s, mail}});
    const Run run = grade(folder.path());
    QVERIFY2(!run.failure, run.failure ? qPrintable(run.failure->message()) : "");
    QCOMPARE(run.notes, notes);
}

// A failing sender line after an encoded subject: the notes met before it are shown all the
// same, the subject (never decoded) gets none.
void TestMailMark::notesBeforeFailureWithOpenSubject()
{
    MailSet folder({{u"m.eml"_s,
                     "Subject: =?UTF-8?B?5Zue5aSN77ya6K6h566X5py65paH5YyW5Z+656GA5pyf5pyr6ICD6K+V?="
                     "\r\nFrom: nobody\r\nFrom@x\r\n"}});
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QCOMPARE(run.failure->kind(), ErrorKind::InvalidArgument);
    QCOMPARE(run.notes, QStringList{u"m.eml域名错未批"_s});
    QCOMPARE(folder.sheet(), QByteArray("\xB4\xED\xCE\xF3\t"));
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
                              << QStringList{u"张三.eml域名错未批"_s, u"张三.eml"_s};
    QTest::newRow("UTF-8 name") << QByteArray("ornel") << QByteArray("张三.eml")
                                << cells + "\xD5\xC5\xC8\xFD.eml\r\n"
                                << QStringList{u"张三.eml域名错未批"_s, u"张三.eml"_s};
    QTest::newRow("extension in capitals")
        << QByteArray("ornel") << QByteArray("A.EML") << cells + "A.EML\r\n"
        << QStringList{u"A.EML域名错未批"_s, u"A.EML"_s};
    QTest::newRow("folder in capitals")
        << QByteArray("ORNEL") << QByteArray("m.eml") << cells + "m.eml\r\n"
        << QStringList{u"m.eml域名错未批"_s, u"m.eml"_s};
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
    QCOMPARE(readAll(dir.filePath(u"oe2.xls"_s)), row);
    QCOMPARE(run.notes, notes);
}

// A pipe under the sheet's name is refused at once, as for inputs, instead of holding the run.
void TestMailMark::pipeAsSheet()
{
    MailSet folder({{u"m.eml"_s, "From: none\r\n"}});
    QCOMPARE(::mkfifo(QFile::encodeName(folder.path() + u"/oe2.xls"_s).constData(), 0644), 0);
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    QCOMPARE(run.failure->kind(), ErrorKind::OpenFailed);
    QVERIFY(run.failure->item().endsWith(u"/oe2.xls"_s));
    QVERIFY2(run.failure->message().contains(u"not a regular file"_s),
             qPrintable(run.failure->message()));
}

// A name quoted in a failure line shows its control characters escaped.
void TestMailMark::failureLineStaysOneLine()
{
    MailSet folder({{u"a\nb\t.eml"_s, "From@x\r\n"}});
    const Run run = grade(folder.path());
    QVERIFY(run.failure);
    const QString line = run.failure->message();
    QVERIFY2(line.contains(u"a\\nb\\t.eml line 1"_s), qPrintable(line));
    QVERIFY(!line.contains(u'\n') && !line.contains(u'\t'));
}

QTEST_APPLESS_MAIN(TestMailMark)
#include "tst_mailmark.moc"
