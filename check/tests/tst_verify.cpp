/*
 * Tests the dry run of grading, which has to tell beforehand what would stop a real run and leave
 * the disk as it was. A test sets up an exam in a temporary folder, damages or adds something
 * where the case needs it, runs VerifyGrading or the check program with --verify, and compares the
 * lines it gets. Most tests also compare a snapshot from before the run with one from after it;
 * the first must follow the last change of the setup, or that change would look like the run's
 * own. For broken answer folders the expected words come from a real RunGrading.
 */
#include "CheckConstants.h"
#include "Grading.h"
#include "GradingFixture.h"
#include "PaperGrade.h"

#include "FileSystem.h"
#include "LabError.h"
#include "TestFiles.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// What a folder tree holds, entry by entry: kind, permissions, length, modification time to
// the nanosecond, and every file's bytes.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Keyed by path and kept in key order, so two snapshots compare equal however the folders were
    // listed. The root itself has no entry, so a change of its own permissions does not show.
    QMap<QString, QByteArray> entries;
    // Hidden and System are asked for so that dot files, pipes and broken links are listed too.
    // Links to folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Zeroed first, so a failed lstat gives steady zeros and not stray bytes. lstat describes
        // a link itself and not its target, so a link swapped for a file shows up.
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        // Access time is left out, since merely reading a file may change it.
        QByteArray state = QByteArray::number(st.st_mode) + ' ' + QByteArray::number(st.st_size) +
                           ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                           QByteArray::number(qint64(st.st_mtim.tv_nsec));
        // Contents are read from regular files alone: opening a pipe could wait forever, and a
        // link may point nowhere.
        if (S_ISREG(st.st_mode))
            state += '\n' + labtest::readAll(path);
        // The root's length is cut off the front, so /tmp/x/ks.txt under /tmp/x is stored as
        // /ks.txt.
        entries.insert(path.mid(root.size()), state);
    }
    return entries;
}

// One value for each fault that writeBroken can put into an otherwise good answer folder. A new
// value needs a case there and an entry in BrokenFolders, or it goes untested.
enum class Breakage {
    NoEmail,
    PageQuestion21,
    Answers32768,
    AnswersFolder,
    PaperSetFour,
    NoTyping,
    PlainCopyLink
};

struct Broken
{
    Breakage breakage;
    QString examNumber;
    QString name;
};

// Exam numbers must rise down the list: brokenFoldersListedOnce builds its expected lines in this
// order and compares them with sorted ones. They must also differ from those of the three clean
// examinees, or two folders could become one.
const QList<Broken> BrokenFolders = {
    {Breakage::NoEmail, QStringLiteral("040004"), QStringLiteral("王芳芳")},
    {Breakage::PageQuestion21, QStringLiteral("050005"), QStringLiteral("刘洋")},
    {Breakage::Answers32768, QStringLiteral("060006"), QStringLiteral("陈静")},
    {Breakage::AnswersFolder, QStringLiteral("070007"), QStringLiteral("杨帆")},
    {Breakage::PaperSetFour, QStringLiteral("080008"), QStringLiteral("黄磊")},
    {Breakage::NoTyping, QStringLiteral("090009"), QStringLiteral("周敏")},
    {Breakage::PlainCopyLink, QStringLiteral("100010"), QStringLiteral("吴昊")},
};

// Copies examinee A under another number and name, then adds one fault. Most faults are set before
// the files are written; the link and the answer.db folder are made afterwards. A failed QVERIFY
// in here leaves just this helper, and the calling test goes on with the failure recorded.
void writeBroken(const QString &app, const Broken &broken)
{
    sample::Examinee e = examineeA();
    e.examNumber = broken.examNumber;
    e.name = broken.name;
    // Built again after the number has changed, since the mail lines are made from it.
    e.emailLines = sample::rightEmailLines(e.examNumber, QStringLiteral("exam.lab"));
    switch (broken.breakage) {
    case Breakage::NoEmail:
        e.writeEmail = false;
        break;
    case Breakage::PageQuestion21:
        e.pageLine = QStringLiteral("21 网页题");
        break;
    case Breakage::Answers32768:
        // The right answers are padded with spaces to exactly 32768 bytes, so the length is the
        // one thing wrong. A text of 300 bytes would get 32468 spaces; it has to be shorter than
        // 32768 to begin with.
        e.answerPlainOverride = sample::answerPlain(e);
        e.answerPlainOverride.append(QByteArray(32768 - e.answerPlainOverride.size(), ' '));
        break;
    case Breakage::AnswersFolder:
        // The file is left out so that its name, answer.db, is free for the folder made below.
        e.writeAnswers = false;
        break;
    case Breakage::PaperSetFour:
        e.trueFalseLine = QStringLiteral("J1_1T+J4_2T+");
        break;
    case Breakage::NoTyping:
        e.writeTyping = false;
        break;
    case Breakage::PlainCopyLink:
        break;
    }
    // The link target below counts from the answer folder, so ../../outside.txt lies in the exam
    // folder itself. That file is not made here, so a run that wrote through the link would create
    // it and the snapshots would differ.
    sample::writeExaminee(app, e, Key);
    // A plain copy planted as a link to a file outside the answer folder.
    if (broken.breakage == Breakage::PlainCopyLink)
        QVERIFY(QFile::link(QStringLiteral("../../outside.txt"),
                            joinPath(app, QStringLiteral("result/") + e.folderName() +
                                              QStringLiteral("/answer.tmp"))));
    if (broken.breakage == Breakage::AnswersFolder)
        sample::makeFolders(joinPath(app, QStringLiteral("result/") + e.folderName() +
                                              QStringLiteral("/answer.db")));
}

void writeCleanExam(const QString &app)
{
    // The count lines expected below rest on these three: 3 folders, or 10 with the broken ones.
    writeSmallKeys(app);
    for (const sample::Examinee &e : {examineeA(), examineeB(), examineeC()})
        sample::writeExaminee(app, e, Key);
}

// What a grading run reports on an exam that holds this one broken folder, as the folder's
// line of the dry run in `app` would say it.
QString gradingFailure(const Broken &broken, const QString &app)
{
    // A real run stops at the first failure, so the broken folder gets an exam of its own. With
    // all of them in one exam, just one message would come out. It also keeps the files a real run
    // writes away from the exam under test.
    QTemporaryDir alone;
    writeSmallKeys(alone.path());
    writeBroken(alone.path(), broken);
    try {
        RunGrading(alone.path(), makeGradeTables());
    } catch (const LabError &error) {
        // The message names paths in the temporary exam. They are turned into paths in app, or the
        // texts could not match.
        return broken.examNumber + broken.name + QStringLiteral(": ") +
               error.message().replace(alone.path(), app);
    }
    // This text has no exam number in front, so it cannot equal a report line and the test fails
    // where grading unexpectedly succeeds.
    return QStringLiteral("<graded without failure>");
}

} // namespace

class TestVerify : public QObject
{
    Q_OBJECT

private slots:
    void brokenFoldersListedOnce();
    void cleanExam();
    void readOnlyFolderPointedOut();
    void resultFilesThatCannotBeWritten_data();
    void resultFilesThatCannotBeWritten();
    void rosterCrossCheck_data();
    void rosterCrossCheck();
    void keysMissing();
    void folderLimit();
    void malformedExamData();
};

// Every broken folder of several kinds is listed once, with the words a grading run stops
// with; the clean folders are not; nothing on disk changes, from the program or the core.
void TestVerify::brokenFoldersListedOnce()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    for (const Broken &broken : BrokenFolders)
        writeBroken(app, broken);
    // A plain copy left by an earlier grading run stays exactly as it is.
    labtest::writeFile(joinPath(app, QStringLiteral("result/010001张伟/answer.tmp")), "earlier");
    const QMap<QString, QByteArray> before = snapshot(app);

    // The core is called first and the program after it, on the same untouched exam, so the second
    // result can be held against the first.
    const VerifyReport report = VerifyGrading(app, makeGradeTables());
    QCOMPARE(report.folders, 3 + int(BrokenFolders.size()));
    QStringList expected;
    for (const Broken &broken : BrokenFolders)
        expected.append(gradingFailure(broken, app));
    QStringList lines = verifyReportLines(report);
    // The count line comes after the folder failures, and taking it off leaves one line per broken
    // folder to sort.
    QCOMPARE(lines.takeLast(), QStringLiteral("10 answer folders, 7 would stop grading"));
    lines.sort(); // they come in listing order
    QCOMPARE(lines, expected);
    QCOMPARE(snapshot(app), before);

    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--verify"), QStringLiteral("--folder"), app});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString());
    // Compared unsorted: the program has to print the core's lines as they are, in the same order.
    QCOMPARE(run.outLines(), verifyReportLines(report));
    QCOMPARE(snapshot(app), before);
}

void TestVerify::cleanExam()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    const QMap<QString, QByteArray> before = snapshot(app);

    // The two options stand in the other order here than in the test above, and either has to
    // work.
    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--folder"), app, QStringLiteral("--verify")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.outLines(), QStringList{QStringLiteral("3 answer folders, 0 would stop grading")});
    QCOMPARE(snapshot(app), before);
    QVERIFY(!QFile::exists(joinPath(app, QStringLiteral("result/010001张伟/answer.tmp"))));
}

// A read-only folder is not an answer folder, so grading passes over it without a word; the
// dry run names it, without changing the exit status.
void TestVerify::readOnlyFolderPointedOut()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    const QString folder = joinPath(app, QStringLiteral("result/020002李晓明"));
    // Mode 0555 takes away the owner's right to write, which the expected line names. The mode is
    // put back right after the run, ahead of the compares: a failed one returns at once, and the
    // temporary folder could then not be fully removed.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--folder"), app, QStringLiteral("--verify")});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(run.exitCode, 0);
    // The count falls from 3 to 2, and the note comes after the count line.
    QCOMPARE(run.outLines(),
             QStringList({QStringLiteral("2 answer folders, 0 would stop grading"),
                          QStringLiteral("020002李晓明: not graded: the folder is read-only (its "
                                         "owner may not write in it)")}));
}

void TestVerify::resultFilesThatCannotBeWritten_data()
{
    QTest::addColumn<QString>(
        "blocked"); // at check.xls: "fifo", "folder", "link", "read-only file" or "folder"
    QTest::addColumn<QStringList>("lines"); // after the count line; %1 is the folder
    QTest::newRow("a pipe as check.xls")
        << QStringLiteral("fifo")
        << QStringList{QStringLiteral("Cannot open file: %1/check.xls (not a regular file)")};
    QTest::newRow("a folder as check.xls")
        << QStringLiteral("folder")
        << QStringList{QStringLiteral("Path/File access error: %1/check.xls (Is a directory)")};
    QTest::newRow("a link as check.xls")
        << QStringLiteral("link")
        << QStringList{QStringLiteral(
               "Path/File access error: %1/check.xls (a symbolic link, not followed)")};
    QTest::newRow("a check.xls that may not be written")
        << QStringLiteral("read-only file")
        << QStringList{QStringLiteral("Cannot open file: %1/check.xls (Permission denied)")};
    // The one row with two lines: in a folder closed to writing neither result file can be made,
    // while the rows above block check.xls alone.
    QTest::newRow("a folder that may not be written")
        << QStringLiteral("read-only folder")
        << QStringList{QStringLiteral("Cannot open file: %1/check.xls (Permission denied)"),
                       QStringLiteral("Cannot write file: %1/check.xlsx (Permission denied)")};
}

// The answer folders are fine, but grading would stop where it writes its results: the dry
// run says so and ends with exit 1, still writing nothing.
void TestVerify::resultFilesThatCannotBeWritten()
{
    QFETCH(QString, blocked);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    const QByteArray sheet = QFile::encodeName(joinPath(app, QStringLiteral("check.xls")));
    // The pipe, folder and link cases stand before the test for root because they block root too.
    // The last two rest on permission bits, which do not hold root back. close gives 0 just for a
    // good descriptor, so its result also proves that open made the file.
    if (blocked == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(sheet.constData(), 0644), 0);
    else if (blocked == QLatin1String("folder"))
        QCOMPARE(::mkdir(sheet.constData(), 0755), 0);
    else if (blocked == QLatin1String("link"))
        QCOMPARE(::symlink("ks.txt", sheet.constData()), 0);
    else if (::geteuid() == 0)
        QSKIP("root may write any file and in any folder");
    else if (blocked == QLatin1String("read-only file"))
        QCOMPARE(::close(::open(sheet.constData(), O_CREAT | O_WRONLY, 0444)), 0);
    else
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 0555), 0);
    const QMap<QString, QByteArray> before = snapshot(app);

    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--folder"), app, QStringLiteral("--verify")});
    ::chmod(QFile::encodeName(app).constData(), 0755);
    // The exit status is 1 although the count line says 0 folders would stop grading: a blocked
    // result file is enough.
    QCOMPARE(run.exitCode, 1);
    QStringList expected{QStringLiteral("3 answer folders, 0 would stop grading")};
    for (const QString &line : lines)
        expected.append(line.arg(app));
    QCOMPARE(run.outLines(), expected);
    QCOMPARE(snapshot(app), before);
}

void TestVerify::rosterCrossCheck_data()
{
    // A null array means that no ks.txt is written, which is a different case from an empty file.
    QTest::addColumn<QByteArray>("roster"); // ks.txt; null: none
    QTest::addColumn<QStringList>("lines"); // after the count line

    QTest::newRow("no roster") << QByteArray() << QStringList();
    // Blanks around a number, a third column and an empty line must not upset the match.
    QTest::newRow("every folder on the roster")
        << gbk(QStringLiteral(" 010001 \t张伟\r\n020002\t李晓明\r\n030003\t赵丽华\t男\r\n\r\n"))
        << QStringList();
    QTest::newRow("both ways")
        << gbk(QStringLiteral("010001\t张伟\r\n040004\t王五\r\n030003\t赵丽华\r\n"))
        << QStringList{QStringLiteral("ks.txt: 040004: no answer folder"),
                       QStringLiteral("ks.txt: 020002李晓明: not on the roster")};
    // 050005 stands on the roster twice and is reported once.
    QTest::newRow("a number the roster repeats")
        << gbk(QStringLiteral("050005\t甲\r\n010001\t张伟\r\n050005\t甲\r\n"))
        << QStringList{QStringLiteral("ks.txt: 050005: no answer folder"),
                       QStringLiteral("ks.txt: 020002李晓明: not on the roster"),
                       QStringLiteral("ks.txt: 030003赵丽华: not on the roster")};
    // The mark must not stick to the first number, or 010001 would be reported. The names differ
    // from those of the folders and bring no finding, so the number alone decides. The literal is
    // split because a hex escape would swallow the digits that follow it.
    QTest::newRow("saved as UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "010001\t\xE5\xBC\xA0\r\n020002\tB\n")
        << QStringList{QStringLiteral("ks.txt: 030003赵丽华: not on the roster")};
}

// The roster's findings follow the count line and leave the exit status alone.
void TestVerify::rosterCrossCheck()
{
    QFETCH(QByteArray, roster);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    if (!roster.isNull())
        labtest::writeFile(joinPath(app, QStringLiteral("ks.txt")), roster);
    const QMap<QString, QByteArray> before = snapshot(app);

    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--verify"), QStringLiteral("--folder"), app});
    QCOMPARE(run.exitCode, 0);
    QStringList got = run.outLines();
    QVERIFY(!got.isEmpty());
    QCOMPARE(got.takeFirst(), QStringLiteral("3 answer folders, 0 would stop grading"));
    // Roster numbers in roster order, then the folders in listing order.
    const qsizetype missing =
        lines.count() - lines.filter(QStringLiteral("not on the roster")).size();
    // The first part keeps the program's order, which is checked; the rest is sorted because the
    // order of a folder listing is not fixed. With 3 expected lines, 2 of them "not on the
    // roster", missing is 1 and sorting starts at the second line.
    std::sort(got.begin() + missing, got.end());
    QCOMPARE(got, lines);
    QCOMPARE(snapshot(app), before);
}

// Without a key nothing can be checked: the run fails as grading does, on stderr.
void TestVerify::keysMissing()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    QVERIFY(QFile::remove(joinPath(app, QStringLiteral("answer2.db"))));
    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--verify"), QStringLiteral("--folder"), app});
    QCOMPARE(run.exitCode, 1);
    // Not even a count line is printed, unlike a malformed exam.ini, which is reported along with
    // the folders.
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err,
             QStringLiteral("check: File not found: ") + app + QStringLiteral("/answer2.db\n"));
}

// A 3001st answer folder stops every grading run before the first folder: the dry run says so
// for it and still checks the 3000 before it (empty folders here, each failing on its own).
void TestVerify::folderLimit()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeSmallKeys(app);
    // The number is filled up to six digits, from 000000 to 003000, which makes 3001 different
    // names.
    for (int i = 0; i < 3001; ++i)
        sample::makeFolders(
            joinPath(app, QStringLiteral("result/%1考生").arg(i, 6, 10, QLatin1Char('0'))));
    const QMap<QString, QByteArray> before = snapshot(app);

    const VerifyReport report = VerifyGrading(app, makeGradeTables());
    QCOMPARE(report.folders, 3001);
    QCOMPARE(report.failures.size(), 3001);
    // Which folder comes last depends on the listing, so its name is taken from the report and not
    // assumed.
    const FolderFailure last = report.failures.last();
    QCOMPARE(last.failure, QStringLiteral("Subscript out of range: ") + app +
                               QStringLiteral("/result/") + last.folder +
                               QStringLiteral(" (more than 3000 answer folders)"));
    // A set drops repeats, so its size of 3001 shows that no folder was reported twice.
    QSet<QString> folders;
    for (const FolderFailure &failure : report.failures) {
        folders.insert(failure.folder);
        if (failure.folder != last.folder)
            QVERIFY2(failure.failure.startsWith(QStringLiteral("Input past end of file: ")),
                     qPrintable(failure.failure));
    }
    QCOMPARE(folders.size(), 3001);
    QCOMPARE(snapshot(app), before);
}

// A malformed exam.ini would stop every grading run: each entry is listed before the folders,
// the exit status says so, and nothing is written.
void TestVerify::malformedExamData()
{
    QTemporaryDir dir;
    const QString app = dir.path();
    writeCleanExam(app);
    labtest::writeFile(joinPath(app, QStringLiteral("exam.ini")),
                       "Page1.TxtSize=12\r\nPage2.TxtSize=abc\r\nNoSuchKey=1\r\n");
    const QMap<QString, QByteArray> before = snapshot(app);

    const labtest::ToolRun run = labtest::runTool(
        QStringLiteral("check"), {QStringLiteral("--verify"), QStringLiteral("--folder"), app});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.outLines();
    // Checked before the lines are indexed, since a shorter list would be read past its end.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].contains(QStringLiteral("exam.ini, line 2")), qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QStringLiteral("exam.ini, line 3")), qPrintable(lines[1]));
    QCOMPARE(lines[2], QStringLiteral("3 answer folders, 0 would stop grading"));
    QCOMPARE(snapshot(app), before);
}

// Sets up a QCoreApplication without a GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestVerify)

#include "tst_verify.moc"
