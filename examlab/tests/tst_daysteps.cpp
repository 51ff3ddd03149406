// The exam day's step states read from the folders, one folder set-up per row.

#include "DayFixture.h"
#include "DayJobs.h"
#include "DaySteps.h"
#include "FailureAdvice.h"
#include "MailSample.h"
#include "Reconciliation.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace lab::examday;
using labtest::DayFixture;

// Checks what readStep reports for an exam folder in a given condition: the state, the text and at
// times one detail line. Each row of states_data carries a function that fills a new DayFixture,
// and states() runs it, reconciles the folder and reads one step with an empty DayContext. What
// the folders alone cannot tell comes through the context, so the dry run's result and the
// console's process flag have test functions of their own. File times matter throughout: rows set
// them back by 60 seconds to make one file plainly older than another.
Q_DECLARE_METATYPE(lab::examday::StepId)
Q_DECLARE_METATYPE(lab::examday::StepState)

namespace {

using Setup = std::function<void(DayFixture &)>;

// Leaves ks.txt with three examinees and a ks.db made from it afterwards, the condition the Done
// row expects. Other rows start here and then spoil one thing.
void packed(DayFixture &day)
{
    day.writeStandardRoster();
    packRoster(day.paths);
}

// Grades three sample examinees, so the sheet has three rows. The stale rows build on this and
// change only a time or a folder.
void graded(DayFixture &day)
{
    day.writeGrading(3);
    gradeAnswers(day.paths);
}

} // namespace
// Lets QTest keep a Setup in a data column. The macro specialises a Qt template and so must stand
// at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Setup)

class TestDaySteps : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the other slots. The dry run test compares a Chinese failure
    // text, so the translations must be in place by then.
    void initTestCase() { lab::installChineseTranslations(); }
    void states_data();
    void states();
    void dryRunListsEachBrokenFolder();
    void consoleProcessOverridesTheLog();
};

void TestDaySteps::states_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<StepId>("step");
    QTest::addColumn<StepState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail"); // a detail line that must be there, or empty

    // A row without `detail` gets an empty string, which makes states() leave out the detail
    // check.
    const auto row = [](const char *name, Setup setup, StepId step, StepState state,
                        const QString &text, const QString &detail = {}) {
        // The values must follow the order and types of the addColumn calls above, as QTest
        // matches them by position.
        QTest::newRow(name) << setup << step << state << text << detail;
    };
    // Adds nothing to the fixture, whose constructor has already made the layout; the rows using
    // it see stage folders without input files.
    const Setup nothing = [](DayFixture &) {};

    row("roster missing", nothing, StepId::Roster, StepState::Missing, u"ks.txt"_s);
    row(
        "roster not packed", [](DayFixture &d) { d.writeStandardRoster(); }, StepId::Roster,
        StepState::Ready, u"ks.txt 有 3 名考生，还没有转换成 ks.db"_s);
    row("roster packed", packed, StepId::Roster, StepState::Done, u"ks.db 已是最新，3 名考生"_s);
    row(
        "roster changed after packing",
        [](DayFixture &d) {
            packed(d);
            // ks.txt was written just now, so a ks.db dated a minute back reads as older than its
            // source.
            d.age(u"prepare/ks.db"_s, -60);
        },
        StepId::Roster, StepState::Stale, u"ks.txt 在转换之后改过"_s);
    row(
        "roster db cut short",
        [](DayFixture &d) {
            packed(d);
            d.write(u"prepare/ks.db"_s, "x");
            // With ks.txt set back, ks.db is the newer file and its time gives no reason for
            // Stale. Only the content is left to show the mismatch, and the expected text differs
            // from the row above accordingly.
            d.age(u"prepare/ks.txt"_s, -60);
        },
        StepId::Roster, StepState::Stale, u"ks.db 与 ks.txt 对不上"_s);
    // Uses write() with raw bytes, because writeText() would turn the line into GBK and the fault
    // would be gone.
    row(
        "roster in UTF-8",
        [](DayFixture &d) { d.write(u"prepare/ks.txt"_s, u"010001\t张伟\r\n"_s.toUtf8()); },
        StepId::Roster, StepState::Broken, u"UTF-8"_s);
    row(
        "roster line without a tab",
        [](DayFixture &d) {
            d.writeRoster({u"010001\t张伟"_s, u"010002 李娜"_s});
        },
        StepId::Roster, StepState::Ready, u"1 名考生"_s, u"ks.txt 第2行没有制表符"_s);

    row("questions missing", nothing, StepId::Questions, StepState::Missing, u"question1.txt"_s);
    row(
        "questions two of four", [](DayFixture &d) { d.writeQuestions(2); }, StepId::Questions,
        StepState::Ready, u"有 2 个试题文件"_s,
        u"question3.txt 不在：转换时会写出空的 question3.sys"_s);
    row(
        "questions packed",
        [](DayFixture &d) {
            d.writeQuestions(4);
            packQuestions(d.paths);
        },
        StepId::Questions, StepState::Done, u"4 个 .sys 文件已是最新"_s);
    row(
        "questions one stale",
        [](DayFixture &d) {
            d.writeQuestions(4);
            packQuestions(d.paths);
            // One old .sys file out of four is enough to make the whole step Stale.
            d.age(u"prepare/question2.sys"_s, -60);
        },
        StepId::Questions, StepState::Stale, u"试题在转换之后改过"_s);
    row(
        "questions in UTF-8",
        [](DayFixture &d) { d.write(u"prepare/question1.txt"_s, u"1. 试题\r\n"_s.toUtf8()); },
        StepId::Questions, StepState::Broken, u"question1.txt 是 UTF-8 编码"_s);

    row("seal nothing to seal", nothing, StepId::Seal, StepState::Missing, u"seal/"_s);
    row(
        "seal plain", [](DayFixture &d) { d.writeText(u"seal/notice.txt"_s, {u"考试须知"_s}); },
        StepId::Seal, StepState::Ready, u"明文（1个文件）"_s);
    row(
        "seal sealed",
        [](DayFixture &d) {
            d.writeText(u"seal/notice.txt"_s, {u"考试须知"_s});
            sealTexts(d.paths);
        },
        StepId::Seal, StepState::Done, u"已加密（1个文件）"_s);
    row(
        "seal partly",
        [](DayFixture &d) {
            d.writeText(u"seal/notice.txt"_s, {u"考试须知"_s});
            sealTexts(d.paths);
            // Written after the sealing, so it stays plain beside a sealed file: one of each gives
            // Partial.
            d.writeText(u"seal/later.txt"_s, {u"后来的文件"_s});
        },
        StepId::Seal, StepState::Partial, u"部分加密"_s);

    row(
        "mail inputs missing", [](DayFixture &d) { d.writeStandardRoster(); }, StepId::MailFolders,
        StepState::Missing, u"userdata.rec、1212121212.eml"_s);
    row(
        "mail ready",
        [](DayFixture &d) {
            d.writeStandardRoster();
            d.writeMailInputs();
        },
        StepId::MailFolders, StepState::Ready, u"名单 3 人，email/ 里还没有考生文件夹"_s);
    row(
        "mail prepared",
        [](DayFixture &d) {
            d.writeStandardRoster();
            d.writeMailInputs();
            prepareMailFolders(d.paths);
        },
        StepId::MailFolders, StepState::Done, u"名单 3 人都有 email/ 文件夹"_s);
    row(
        "mail one folder already there",
        [](DayFixture &d) {
            d.writeStandardRoster();
            d.writeMailInputs();
            // An empty folder for one of the three examinees counts as present, hence 1 of 3 and
            // Partial.
            QDir().mkpath(d.at(u"prepare/email/010002"_s));
        },
        StepId::MailFolders, StepState::Partial, u"名单 3 人中 1 人有文件夹"_s);

    row("console without server.ini", nothing, StepId::Console, StepState::Missing,
        u"server.ini"_s);
    row(
        "console never started", [](DayFixture &d) { d.write(u"console/server.ini"_s, "01\r\n"); },
        StepId::Console, StepState::Ready, u"没有运行；还没有 server.log"_s);
    row(
        "console running by its log",
        [](DayFixture &d) {
            d.writeStandardRoster();
            d.write(u"console/server.ini"_s, "01\r\n");
            // 010001 logs in twice but counts once, and 019999 is not on the roster and is counted
            // apart: 1 of 3 logged in, 1 number unknown. A start line with no end line after it
            // reads as running, and the time shown is that of the last line.
            d.writeText(u"console/server.log"_s,
                        {u"2026-06-15 08:30:00  开始接受登录，考号前两位 01"_s,
                         u"2026-06-15 08:31:00  登记 010001 张伟 192.168.1.5"_s,
                         u"2026-06-15 08:31:05  再次登记 010001 张伟 192.168.1.5"_s,
                         u"2026-06-15 08:32:00  登记 019999 某某 192.168.1.9"_s});
        },
        StepId::Console, StepState::Done,
        u"正在运行；名单 3 人中 1 人已登录，另有 1 个考号不在名单（按 server.log，最后一行 "
        u"2026-06-15 08:32:00）"_s);
    row(
        "console ended, log cut short and of another form",
        [](DayFixture &d) {
            d.writeStandardRoster();
            d.write(u"console/server.ini"_s, "01\r\n");
            // Written raw because writeText() would end the last line with CR LF, and it has to
            // break off in mid-number. That line and the first one are the 2 skipped. The exit
            // line still makes the console ended, although a broken line follows it.
            d.write(u"console/server.log"_s,
                    lab::toAnsi(u"some other console's line\r\n"
                                u"2026-06-15 08:31:00  登记 010002 李娜 10.0.0.2\r\n"
                                u"2026-06-15 09:00:00  退出系统\r\n"
                                u"2026-06-15 09:01:00  登记 0100"_s));
        },
        StepId::Console, StepState::Done, u"已结束；名单 3 人中 1 人已登录"_s,
        u"server.log 有 2 行看不懂，已跳过"_s);

    row(
        "console login of a number twice on the roster",
        [](DayFixture &d) {
            // Three lines but two different numbers, so the total is 2 and the one login counts
            // once. The log has no start line here, and the row expects the console to read as
            // ended.
            d.writeRoster({u"010001\t张伟"_s, u"010001\t张伟"_s, u"010002\t李娜"_s});
            d.write(u"console/server.ini"_s, "01\r\n");
            d.writeText(u"console/server.log"_s,
                        {u"2026-06-15 08:31:00  登记 010001 张伟 192.168.1.5"_s});
        },
        StepId::Console, StepState::Done, u"已结束；名单 2 人中 1 人已登录"_s);

    row("answers missing", nothing, StepId::Answers, StepState::Missing, u"archives/"_s);
    row(
        "answers one of two unpacked",
        [](DayFixture &d) {
            d.write(u"archives/010001张伟.zip"_s, "PK");
            d.write(u"archives/010002李娜.rar"_s, "Rar!");
            // Neither .zip nor .rar, so it must not raise the count of 2 archives. The stub
            // contents show that the count does not need readable archives.
            d.write(u"archives/readme.txt"_s, "not an archive");
            QDir().mkpath(d.at(u"grade/result/010001张伟"_s));
        },
        StepId::Answers, StepState::Partial,
        u"2 个压缩包，1 个已解压；result/ 里有 1 个答卷文件夹"_s, u"未解压：010002李娜.rar"_s);

    // The two names differ in their bytes, so archive and folder can be matched only after
    // decoding.
    row(
        "answers GBK archive name unpacked",
        [](DayFixture &d) {
            // An archive from a Windows share keeps its GBK name; its folder is UTF-8.
            labtest::writeFile(
                d.at(u"archives/"_s) + lab::nameFromBytes(lab::toAnsi(u"010003王芳.zip"_s)), "PK");
            QDir().mkpath(d.at(u"grade/result/010003王芳"_s));
        },
        StepId::Answers, StepState::Done, u"1 个压缩包，1 个已解压；result/ 里有 1 个答卷文件夹"_s);

    // The folder is made by hand because writeGrading() would also write the answer keys whose
    // absence is tested.
    row(
        "dry run without keys",
        [](DayFixture &d) { QDir().mkpath(d.at(u"grade/result/010001张伟"_s)); }, StepId::DryRun,
        StepState::Missing, u"answer1.db、answer2.db"_s);
    row(
        "dry run not made", [](DayFixture &d) { d.writeGrading(3); }, StepId::DryRun,
        StepState::Ready, u"3 个答卷文件夹，还没有试运行"_s);

    row(
        "grade not made", [](DayFixture &d) { d.writeGrading(3); }, StepId::Grade, StepState::Ready,
        u"3 个答卷文件夹，还没有阅卷"_s);
    row("grade made", graded, StepId::Grade, StepState::Done, u"check.xls 有 3 行"_s);
    row(
        "grade out of date",
        [](DayFixture &d) {
            graded(d);
            // Puts the sheet a minute behind result/ and the keys, as if they had changed after
            // the grading.
            d.age(u"grade/check.xlsx"_s, -60);
        },
        StepId::Grade, StepState::Stale, u"之后 result/ 或答案文件改过：请重新阅卷"_s);
    row(
        "grade fewer rows than folders",
        [](DayFixture &d) {
            graded(d);
            QDir().mkpath(d.at(u"grade/result/010009新来"_s));
            d.age(u"grade/result/010009新来"_s, -60);
            // Making the new folder also renewed the time of result/. With both set back, times no
            // longer give the change away, and the state must come from 4 folders against 3 graded
            // rows.
            d.age(u"grade/result"_s, -60);
        },
        StepId::Grade, StepState::Stale, u"result/ 里现在有 4 个答卷文件夹"_s);

    row("mails missing", nothing, StepId::MailGrade, StepState::Missing, u"grade/ornel/"_s);
    row(
        "mails graded",
        [](DayFixture &d) {
            lab::mail::sample::writeSampleMails(d.paths.grade());
            // The callback is of no interest here and ignores its text.
            gradeMails(d.paths, [](const QString &) {});
        },
        StepId::MailGrade, StepState::Done, u"oe2.xls 有 5 行"_s);
}

// The folder is made anew for each row, so no row sees files left by another.
void TestDaySteps::states()
{
    QFETCH(Setup, setup);
    QFETCH(StepId, step);
    QFETCH(StepState, state);
    QFETCH(QString, text);
    QFETCH(QString, detail);

    DayFixture day;
    // Setups call the real jobs, which may throw. Caught here, the failure is reported with its
    // message against the row that caused it.
    try {
        setup(day);
    } catch (const lab::LabError &error) {
        QFAIL(qPrintable(error.message()));
    }
    // The table is reconciled after the setup, since it must reflect the files just written. The
    // empty context means no dry run result and no console process.
    const StepStatus status = readStep(step, day.paths, {}, reconcile(day.paths));
    QVERIFY2(status.text.contains(text), qPrintable(status.text));
    // Comparing the words rather than the enum values makes a failure readable in the test's
    // output.
    QCOMPARE(stateWord(status.state), stateWord(state));
    if (!detail.isEmpty())
        QVERIFY2(status.details.join(u"|"_s).contains(detail),
                 qPrintable(status.details.join(u"|"_s)));
}

// Follows one dry run result through three conditions: a broken folder found, the folder gone
// while the old result is kept, and a new run.
void TestDaySteps::dryRunListsEachBrokenFolder()
{
    DayFixture day;
    day.writeGrading(3);
    lab::sample::Examinee broken;
    broken.examNumber = u"010007"_s;
    broken.name = u"李四"_s;
    // Leaves the examinee's folder without its answers, so grading it fails. With the three good
    // ones this makes 4 folders, 1 of them broken.
    broken.writeAnswers = false;
    lab::sample::writeExaminee(day.paths.grade(), broken, 'K');

    DayContext context;
    // readStep does not make the dry run itself; it judges the result the caller puts in the
    // context.
    context.dryRun = runDryRun(day.paths);
    const StepStatus status = readStep(StepId::DryRun, day.paths, context, reconcile(day.paths));
    QCOMPARE(stateWord(status.state), stateWord(StepState::Broken));
    QVERIFY2(status.text.startsWith(u"4 个答卷文件夹中 1 个会使阅卷停下"_s),
             qPrintable(status.text));
    QCOMPARE(status.details.size(), 1);
    // The reason is the tools' Chinese failure text on one line: what failed, where, what to do.
    QVERIFY2(status.details[0].startsWith(u"010007李四：文件内容不完整："_s),
             qPrintable(status.details[0]));
    QVERIFY2(status.details[0].contains(u"010007李四/answer.tmp"_s), qPrintable(status.details[0]));
    QVERIFY(!status.details[0].contains(QLatin1Char('\n')));

    // Mended and changed after the run: the state is out of date until the next run.
    QDir(day.at(u"grade/result/010007李四"_s)).removeRecursively();
    // The same context is used again on purpose: its result still speaks of four folders, and the
    // removal must turn it Stale.
    QCOMPARE(stateWord(readStep(StepId::DryRun, day.paths, context, reconcile(day.paths)).state),
             stateWord(StepState::Stale));
    context.dryRun = runDryRun(day.paths);
    const StepStatus mended = readStep(StepId::DryRun, day.paths, context, reconcile(day.paths));
    QCOMPARE(stateWord(mended.state), stateWord(StepState::Done));
    QVERIFY(mended.text.startsWith(u"3 个答卷文件夹中 0 个会使阅卷停下"_s));
}

// The log ends with a fault line, so by the log alone the console has ended. Setting the flag,
// with the folder untouched, must turn the text to running.
void TestDaySteps::consoleProcessOverridesTheLog()
{
    DayFixture day;
    day.write(u"console/server.ini"_s, "01\r\n");
    day.writeText(u"console/server.log"_s,
                  {u"2026-06-15 08:30:00  开始接受登录，考号前两位 01"_s,
                   u"2026-06-15 08:31:00  监控端因故障结束：端口被占用"_s});
    DayContext context;
    QVERIFY(readStep(StepId::Console, day.paths, context, reconcile(day.paths))
                .text.startsWith(u"已结束"_s));
    context.consoleProcess = true;
    QVERIFY(readStep(StepId::Console, day.paths, context, reconcile(day.paths))
                .text.startsWith(u"正在运行"_s));
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDaySteps)
#include "tst_daysteps.moc"
