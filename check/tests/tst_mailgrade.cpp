/*
 * Grades the mail settings of a sample examinee from real folders in a temporary directory, and
 * checks how the mail domain is read from check.ini. A row of the grading test gives the lines of
 * email.db and the contents of the mail folder; both are written first, then gradeMail() scans the
 * directory and grades the one answer folder. The expected grades add up as one point for each of
 * four lines plus two when no mail is left, so 6 is full marks. The domain test ends by sending
 * the loaded domain down the same grading path.
 */
#include "CheckConstants.h"
#include "MailGrade.h"
#include "TestSupport.h"

#include "FileSystem.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

const QString Domain = QStringLiteral("exam.lab");

// The grade of one answer folder as a grading run gives it, through the scan's record.
qint16 gradeMail(const QString &appFolder, const QString &folderName, const QString &domain)
{
    const ExamineeScan scan = scanExaminees(appFolder);
    const AnswerFolder examinee = answerFolderOf(scan.resultsPath, folderName);
    // Kept as a named local because FolderRef is given only folder.get(); the handle has to last
    // until the grade is worked out.
    const FileHandle folder = openFolderIn(scan.results(), folderName, false, false);
    return MailSettingsGrade(scan.results(), FolderRef(examinee.path, folder.get()), examinee,
                             domain);
}

// The mail folder result/<ExamNumber>/: "-" for none, else the entries it holds ("name/" a
// subfolder, "name!" a read-only file, any other a plain file).
void writeMailFolder(const QString &appFolder, const QString &examNumber,
                     const QStringList &entries)
{
    // Having no folder is a different case from an empty list, which still creates the folder
    // below with nothing in it.
    if (entries == QStringList{QStringLiteral("-")})
        return;
    const QString folder = joinPath(appFolder, QStringLiteral("result/") + examNumber);
    sample::makeFolders(folder);
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            sample::makeFolders(joinPath(folder, entry.chopped(1)));
        } else if (entry.endsWith(QLatin1Char('!'))) {
            const QString path = joinPath(folder, entry.chopped(1));
            // Written first and made read-only after, since a file with mode 0444 could not
            // normally be opened for writing.
            labtest::writeFile(path, "Subject: x\r\n");
            ::chmod(QFile::encodeName(path).constData(), 0444);
        } else {
            labtest::writeFile(joinPath(folder, entry), "Subject: x\r\n");
        }
    }
}

} // namespace

// Qt Test runs each test slot once per row of its _data slot. The .moc include at the end is
// needed because a Q_OBJECT class is defined in a .cpp file.
class TestMailGrade : public QObject
{
    Q_OBJECT
private slots:
    void mailSettingsGrade_data();
    void mailSettingsGrade();
    void examMailDomain_data();
    void examMailDomain();
};

void TestMailGrade::mailSettingsGrade_data()
{
    QTest::addColumn<QString>("examNumber");
    QTest::addColumn<QStringList>("lines"); // email.db; {"-"} for none
    QTest::addColumn<QStringList>("mailFolder");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("failure");

    const QString n = QStringLiteral("010001");
    const QStringList right = {n, n + QStringLiteral("@exam.lab"), Domain, Domain};
    // The marker serves two columns: no email.db when used for lines, no mail folder when used for
    // mailFolder.
    const QStringList none = {QStringLiteral("-")};
    const QStringList empty = {};
    const QStringList template_ = {QStringLiteral("userdata.rec"),
                                   QStringLiteral("1212121212.eml")};
    // index counts from 0, so with(3, ...) changes the fourth line. It works on a copy of right.
    const auto with = [&](int index, const QString &line) {
        QStringList lines = right;
        lines[index] = line;
        return lines;
    };

    QTest::newRow("No skips the tests, no mail")
        << n << QStringList{QStringLiteral("No email")} << empty << 2 << NoFailure;
    QTest::newRow("No skips the tests, mail left")
        << n << QStringList{QStringLiteral("No")} << template_ << 0 << NoFailure;
    QTest::newRow("no in lower case is tested")
        << n << with(0, QStringLiteral("no email")) << template_ << 3 << NoFailure;
    QTest::newRow("NO in upper case is tested")
        << n << with(0, QStringLiteral("NO")) << empty << 5 << NoFailure;
    QTest::newRow("one character never skips")
        << n << with(0, QStringLiteral("N")) << template_ << 3 << NoFailure;
    QTest::newRow("all right, mail folder emptied") << n << right << empty << 6 << NoFailure;
    QTest::newRow("all right, template mail left") << n << right << template_ << 4 << NoFailure;
    QTest::newRow("all right, no mail folder") << n << right << none << 6 << NoFailure;
    QTest::newRow("exam number with trailing space")
        << n << with(0, n + QLatin1Char(' ')) << template_ << 3 << NoFailure;
    QTest::newRow("exam number of another examinee")
        << n << with(0, QStringLiteral("010002")) << template_ << 3 << NoFailure;
    // With the template mail left, 4 is the most a row can reach, so a 4 here means the address
    // passed despite its capitals.
    QTest::newRow("address in upper case")
        << n << with(1, QStringLiteral("010001@EXAM.LAB")) << template_ << 4 << NoFailure;
    QTest::newRow("address of another examinee")
        << n << with(1, QStringLiteral("010002@exam.lab")) << template_ << 3 << NoFailure;
    QTest::newRow("servers in mixed case")
        << n
        << QStringList{n, n + QStringLiteral("@exam.lab"), QStringLiteral("Exam.Lab"),
                       QStringLiteral("EXAM.LAB")}
        << template_ << 4 << NoFailure;
    QTest::newRow("lines 3 and 4 tested apart")
        << n << with(3, QStringLiteral("pop.exam.lab")) << template_ << 3 << NoFailure;
    QTest::newRow("server line with a space")
        << n << with(2, QStringLiteral("exam.lab ")) << template_ << 3 << NoFailure;
    QStringList upperNumber = {QStringLiteral("01A001"), QStringLiteral("01A001@exam.lab"), Domain,
                               Domain};
    QTest::newRow("exam number with a capital never passes line 2")
        << QStringLiteral("01A001") << upperNumber << empty << 5 << NoFailure;
    QTest::newRow("lines after the fourth not read")
        << n << right + QStringList{QStringLiteral("anything"), QString()} << template_ << 4
        << NoFailure;
    QTest::newRow("only other files in the mail folder")
        << n << right << QStringList{QStringLiteral("userdata.rec"), QStringLiteral("a.txt")} << 6
        << NoFailure;
    QTest::newRow("read-only mail counts")
        << n << right << QStringList{QStringLiteral("a.eml!")} << 4 << NoFailure;
    QTest::newRow("hidden mail counts")
        << n << right << QStringList{QStringLiteral(".a.eml")} << 4 << NoFailure;
    QTest::newRow("subfolder named like a mail does not count")
        << n << right << QStringList{QStringLiteral("old.eml/")} << 6 << NoFailure;
    QTest::newRow("extension in capitals counts, as on Windows")
        << n << right << QStringList{QStringLiteral("A.EML")} << 4 << NoFailure;
    // In the failing rows the grade is a filler; mailSettingsGrade() compares it only when no
    // failure is expected.
    QTest::newRow("no email.db") << n << none << empty << 0 << int(ErrorKind::FileNotFound);
    QTest::newRow("empty email.db")
        << n << QStringList{} << empty << 0 << int(ErrorKind::InputPastEnd);
    QTest::newRow("three lines") << n << right.mid(0, 3) << empty << 0
                                 << int(ErrorKind::InputPastEnd);
}

void TestMailGrade::mailSettingsGrade()
{
    QFETCH(QString, examNumber);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, mailFolder);
    QFETCH(int, grade);
    QFETCH(int, failure);

    QTemporaryDir dir;
    // The answer folder is named by number and name together, the mail folder by the number alone;
    // both sit side by side under result/.
    const QString folderName = examNumber + QStringLiteral("张伟");
    const QString answerFolder = joinPath(dir.path(), QStringLiteral("result/") + folderName);
    sample::makeFolders(answerFolder);
    const QString emailPath = joinPath(answerFolder, QStringLiteral("email.db"));
    if (lines != QStringList{QStringLiteral("-")})
        labtest::writeFile(emailPath, sample::ansiLines(lines));
    writeMailFolder(dir.path(), examNumber, mailFolder);

    // No row expects -1, so a grade that was never assigned cannot pass for a real 0.
    qint16 got = -1;
    QString item;
    QCOMPARE(failureOf([&] { got = gradeMail(dir.path(), folderName, Domain); }, &item), failure);
    if (failure == NoFailure)
        QCOMPARE(int(got), grade);
    else
        QCOMPARE(item, emailPath);
}

void TestMailGrade::examMailDomain_data()
{
    QTest::addColumn<QByteArray>("ini"); // "-" for no check.ini
    QTest::addColumn<QString>("domain");
    QTest::newRow("no check.ini") << QByteArray("-") << QStringLiteral("exam.lab");
    QTest::newRow("entry given") << QByteArray("ExamMailDomain=school.edu.cn\r\n")
                                 << QStringLiteral("school.edu.cn");
    QTest::newRow("spaces trimmed, lower-cased")
        << QByteArray("[mail]\r\nExamMailDomain=  Mail.School.CN \r\n")
        << QStringLiteral("mail.school.cn");
    QTest::newRow("empty value") << QByteArray("ExamMailDomain=\r\n") << QStringLiteral("exam.lab");
    QTest::newRow("other entries only")
        << QByteArray("MailDomain=x.cn\r\n") << QStringLiteral("exam.lab");
    QTest::newRow("first entry wins")
        << QByteArray("ExamMailDomain=a.cn\r\nExamMailDomain=b.cn\r\n") << QStringLiteral("a.cn");
}

void TestMailGrade::examMailDomain()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, domain);
    QTemporaryDir dir;
    if (ini != "-")
        labtest::writeFile(joinPath(dir.path(), QStringLiteral("check.ini")), ini);
    QCOMPARE(loadExamMailDomain(dir.path()), domain);

    // The domain read is the one the grade compares against.
    const QString n = QStringLiteral("010001");
    const QString folderName = n + QStringLiteral("张伟");
    const QString answerFolder = joinPath(dir.path(), QStringLiteral("result/") + folderName);
    sample::makeFolders(answerFolder);
    labtest::writeFile(joinPath(answerFolder, QStringLiteral("email.db")),
                       sample::ansiLines({n, n + QLatin1Char('@') + domain, domain, domain}));
    QCOMPARE(int(gradeMail(dir.path(), folderName, loadExamMailDomain(dir.path()))), 6);
}

QTEST_GUILESS_MAIN(TestMailGrade)
#include "tst_mailgrade.moc"
