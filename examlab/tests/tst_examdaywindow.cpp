// The exam day's window on a made exam: each step's button does its job and the step's state
// follows; one failure per step is shown in the window, which stays open and can run again.

#include "DayFixture.h"
#include "DaySteps.h"
#include "ExamDayWindow.h"
#include "FailureAdvice.h"
#include "FormUi.h"
#include "MailSample.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <functional>

using namespace Qt::StringLiterals;
using namespace lab::examday;
using labtest::DayFixture;

// Drives ExamDayWindow on folders made for each test and reads back what it shows: step states,
// the record, the failure box, the table. Most button tests go through press(), which clicks,
// checks that the job runs in the background, waits for jobFinished and returns the failure text,
// empty on success. Two data tables feed steps() and failures(); other tests change files behind
// the window's back and wait for it to notice. Programs, opened files and message boxes are caught
// by handlers the tests set, so nothing outside the window needs a user.
Q_DECLARE_METATYPE(lab::examday::StepId)

namespace {

using Setup = std::function<void(DayFixture &)>;

// A zip archive of `files` (name, content) at `path`, made by python3's zipfile.
void writeZip(const QString &path, const QStringList &files)
{
    // With -c, python3 puts the arguments after the script in sys.argv from index 1: the archive's
    // path first, then the entry names. Each entry holds "content of " and its own name.
    QStringList args{u"-c"_s,
                     u"import sys, zipfile\n"
                     u"z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                     u"for n in sys.argv[2:]: z.writestr(n, 'content of ' + n)\n"
                     u"z.close()\n"_s,
                     path};
    args += files;
    // Waits for python3 to end, so the archive is complete on return. A failed comparison marks
    // the test as failed but leaves only this helper, not the calling test.
    QCOMPARE(QProcess::execute(u"python3"_s, args), 0);
}

// A sample examinee whose answer folder lacks answer.db: it stops grading.
void writeBrokenExaminee(DayFixture &day)
{
    lab::sample::Examinee broken;
    broken.examNumber = u"010007"_s;
    broken.name = u"李四"_s;
    broken.writeAnswers = false;
    lab::sample::writeExaminee(day.paths.grade(), broken, 'K');
}

} // namespace
// Needed for the Setup columns below; it must stay outside the unnamed namespace, where the macro
// would not compile.
Q_DECLARE_METATYPE(Setup)

class TestExamDayWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the QStandardPaths locations to test folders, so a run does not mix with the
        // user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        lab::installChineseTranslations();
    }
    void steps_data();
    void steps();
    void failures_data();
    void failures();
    void unpackShowsEachArchive();
    void folderNotLaidOut();
    void changesShowWithoutAPress();
    void dryRunFollowsTheFolders();
    void longDetailListsAreCut();
    void helpShowsTheGuide();
    void tableAndResults();
    void brokenFolderPassedOver();

private:
    // Presses the step's button and waits for its job to end; returns the failure shown.
    static QString press(ExamDayWindow &window, StepId id)
    {
        // Made before the click, as a job may end while the click is still being handled and its
        // signal would be missed.
        QSignalSpy finished(&window, &ExamDayWindow::jobFinished);
        QPushButton *button = window.stepButton(id);
        // Trouble in pressing comes back as a text in angle brackets. It is not empty and is no
        // step's failure text, so the caller's comparison fails and prints it.
        if (!button || !button->isEnabled())
            return u"<button not there>"_s;
        QTest::mouseClick(button, Qt::LeftButton);
        // A job off the window's thread: the buttons wait for it, the window goes on.
        if (finished.isEmpty() && (!window.busy() || button->isEnabled()))
            return u"<job not running in the background>"_s;
        // wait() looks for a further signal, so it is called only when none has come yet;
        // otherwise a finished job would cost the full two minutes and count as a failure.
        if (finished.isEmpty() && !finished.wait(120000))
            return u"<job did not end>"_s;
        // The signal's second argument is the failure text, empty when the job succeeded.
        return finished.first().at(1).toString();
    }
};

// One success for each step with a job on the exam's files, except unpacking and the console,
// which unpackShowsEachArchive() covers.
void TestExamDayWindow::steps_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<StepId>("step");
    QTest::addColumn<QString>("written"); // a file the job leaves, relative to the exam
    QTest::addColumn<QString>("text");    // the step's text afterwards

    QTest::newRow("roster") << Setup([](DayFixture &d) { d.writeStandardRoster(); })
                            << StepId::Roster << u"prepare/ks.db"_s
                            << u"ks.db 已是最新，3 名考生"_s;
    // question4.sys is the last of the four, so its presence shows that the job went through to
    // the end.
    QTest::newRow("questions") << Setup([](DayFixture &d) { d.writeQuestions(4); })
                               << StepId::Questions << u"prepare/question4.sys"_s
                               << u"4 个 .sys 文件已是最新"_s;
    // The file is there before the job, so `written` only shows that it survives; the text is what
    // proves the sealing.
    QTest::newRow("seal") << Setup([](DayFixture &d) {
        d.writeText(u"seal/notice.txt"_s, {u"考试须知"_s});
    }) << StepId::Seal << u"seal/notice.txt"_s
                          << u"已加密（1个文件）"_s;
    // Looks in the folder of the last examinee on the roster, which also shows that the mail was
    // copied there under its own name.
    QTest::newRow("mail folders") << Setup([](DayFixture &d) {
        d.writeStandardRoster();
        d.writeMailInputs();
    }) << StepId::MailFolders << u"prepare/email/010003/1212121212.eml"_s
                                  << u"名单 3 人都有 email/ 文件夹"_s;
    // A dry run leaves no file, so `written` names an answer key from the setup, and the text
    // carries the check.
    QTest::newRow("dry run") << Setup([](DayFixture &d) { d.writeGrading(3); }) << StepId::DryRun
                             << u"grade/answer1.db"_s << u"3 个答卷文件夹中 0 个会使阅卷停下"_s;
    QTest::newRow("grade") << Setup([](DayFixture &d) { d.writeGrading(3); }) << StepId::Grade
                           << u"grade/check.xlsx"_s << u"check.xls 有 3 行"_s;
    QTest::newRow("mails") << Setup([](DayFixture &d) {
        lab::mail::sample::writeSampleMails(d.paths.grade());
    }) << StepId::MailGrade << u"grade/oe2.xlsx"_s
                           << u"oe2.xls 有 5 行"_s;
}

// The setup comes before the window, which therefore opens on a finished folder and needs no
// refresh before the press.
void TestExamDayWindow::steps()
{
    QFETCH(Setup, setup);
    QFETCH(StepId, step);
    QFETCH(QString, written);
    QFETCH(QString, text);

    DayFixture day;
    setup(day);
    ExamDayWindow window(day.paths.root);
    window.show();
    QCOMPARE(press(window, step), QString());
    QVERIFY2(QFileInfo::exists(day.at(written)), qPrintable(written));
    // Read without waiting: by the time jobFinished has been handled, the window must already show
    // the new state.
    QVERIFY2(window.shownStep(step).text.contains(text), qPrintable(window.shownStep(step).text));
    QVERIFY2(window.record().contains(stepTitle(step) + u"："_s), qPrintable(window.record()));
    QVERIFY(window.failureShown().isEmpty());
    QVERIFY(window.stepButton(step)->isEnabled());
}

// Each row makes its step's job fail in its own way; `shown` is the part of the message that names
// the cause, such as a file or an examinee's number.
void TestExamDayWindow::failures_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<StepId>("step");
    QTest::addColumn<QString>("shown"); // what the failure box says, in part

    QTest::newRow("roster missing")
        << Setup([](DayFixture &) {}) << StepId::Roster << u"找不到文件"_s;
    QTest::newRow("questions in UTF-8") << Setup([](DayFixture &d) {
        d.write(u"prepare/question1.txt"_s, u"1. 试题\r\n"_s.toUtf8());
    }) << StepId::Questions << u"UTF-8"_s;
    // The loop runs from 0 to 200 inclusive and so makes 201 files. The message must name one of
    // them by its path.
    QTest::newRow("seal too many files") << Setup([](DayFixture &d) {
        for (int i = 0; i <= 200; ++i)
            d.write(u"seal/t%1.txt"_s.arg(i), "a\r\n");
    }) << StepId::Seal << u"EXAM/seal/t"_s;
    // The step reads this folder as partly done, yet the job refuses to run over a folder that
    // exists, and names it.
    QTest::newRow("mail folder there already") << Setup([](DayFixture &d) {
        d.writeStandardRoster();
        d.writeMailInputs();
        QDir().mkpath(d.at(u"prepare/email/010001"_s));
    }) << StepId::MailFolders << u"010001"_s;
    QTest::newRow("answers broken archive")
        << Setup([](DayFixture &d) { d.write(u"archives/010001张伟.zip"_s, "this is no zip"); })
        << StepId::Answers << u"有压缩包没能解压"_s;
    QTest::newRow("dry run without keys") << Setup([](DayFixture &d) {
        d.writeGrading(2);
        QFile::remove(d.at(u"grade/answer2.db"_s));
        // The step reads Missing then; the button still runs and says why.
    }) << StepId::DryRun << u"answer2.db"_s;
    QTest::newRow("grade broken folder") << Setup([](DayFixture &d) {
        d.writeGrading(2);
        writeBrokenExaminee(d);
    }) << StepId::Grade << u"010007李四"_s;
    // A folder stands where the sheet is to be written, so the mails themselves are good and only
    // the writing fails.
    QTest::newRow("mails sheet is a folder") << Setup([](DayFixture &d) {
        lab::mail::sample::writeSampleMails(d.paths.grade());
        QDir().mkpath(d.at(u"grade/oe2.xls"_s));
    }) << StepId::MailGrade << u"oe2.xls"_s;
}

// A failure must leave the window usable: the text is shown, the step is noted as failed in the
// record, and its button can be pressed again.
void TestExamDayWindow::failures()
{
    QFETCH(Setup, setup);
    QFETCH(StepId, step);
    QFETCH(QString, shown);

    DayFixture day;
    setup(day);
    ExamDayWindow window(day.paths.root);
    window.show();
    const QString failure = press(window, step);
    QVERIFY2(failure.startsWith(stepTitle(step) + u"没有完成。"_s), qPrintable(failure));
    QVERIFY2(failure.contains(shown), qPrintable(failure));
    // The box and the signal must carry the same text, as press() returns the signal's.
    QCOMPARE(window.failureShown(), failure);
    // Still open and ready: mend and press again.
    QVERIFY(window.isVisible());
    QVERIFY(!window.busy());
    QVERIFY(window.stepButton(step)->isEnabled());
    QVERIFY(window.record().contains(stepTitle(step) + u"：失败"_s));
}

// Unpacks two real archives, then checks how the window starts other programs. The starter is
// replaced, so no program is really launched.
void TestExamDayWindow::unpackShowsEachArchive()
{
    DayFixture day;
    // Two entries here and one in the next archive, so the record's "2 files" can belong only to
    // this one.
    writeZip(day.at(u"archives/010001张伟.zip"_s), {u"answer.db"_s, u"email.db"_s});
    writeZip(day.at(u"archives/010002李娜.zip"_s), {u"answer.db"_s});
    ExamDayWindow window(day.paths.root);
    window.show();
    // Ready before the press and Done after it, so the change is the job's work.
    QCOMPARE(stateWord(window.shownStep(StepId::Answers).state), stateWord(StepState::Ready));
    QCOMPARE(press(window, StepId::Answers), QString());
    QVERIFY(QFileInfo::exists(day.at(u"grade/result/010001张伟/email.db"_s)));
    QVERIFY(QFileInfo::exists(day.at(u"grade/result/010002李娜/answer.db"_s)));
    const QString record = window.record();
    QVERIFY2(record.contains(u"010001张伟.zip: 2 files -> result/010001张伟/"_s),
             qPrintable(record));
    QVERIFY2(record.contains(u"2 archives unpacked, 0 failed"_s), qPrintable(record));
    QCOMPARE(stateWord(window.shownStep(StepId::Answers).state), stateWord(StepState::Done));

    // The console: its own program on console/, started and left to run on its own.
    QStringList started;
    // Keeps the program and its arguments in one list, program first, and reports a successful
    // start, which press() sees as an empty failure.
    window.setToolStarter([&](const QString &program, const QStringList &arguments) {
        started = QStringList{program} + arguments;
        return true;
    });
    QCOMPARE(press(window, StepId::Console), QString());
    // Only the last part of the path is compared, since the folder holding the program depends on
    // where it was built.
    QCOMPARE(started.value(0).section(u'/', -1), u"server"_s);
    QCOMPARE(started.mid(1), (QStringList{u"--folder"_s, day.paths.console()}));
    // A starter returning false stands for a program that cannot be launched; the step must then
    // fail with a message while the window stays open.
    window.setToolStarter([](const QString &, const QStringList &) { return false; });
    QVERIFY(press(window, StepId::Console).contains(u"无法启动监控程序"_s));
    QVERIFY(window.isVisible());

    // Each step's tool window opens on the step's folder.
    window.setToolStarter([&](const QString &program, const QStringList &arguments) {
        started = QStringList{program} + arguments;
        return true;
    });
    // Clicked directly and not through press(), as this is the tool button, not the step's own
    // button.
    QTest::mouseClick(window.toolButton(StepId::Seal), Qt::LeftButton);
    QCOMPARE(started.value(0).section(u'/', -1), u"textseal"_s);
    QCOMPARE(started.mid(1), (QStringList{u"--folder"_s, day.paths.seal()}));
}

// Takes one window through three kinds of folder: one without a layout, a stage folder inside an
// exam, and a path that is a file.
void TestExamDayWindow::folderNotLaidOut()
{
    // A bare temporary folder, because DayFixture would lay out the exam in its constructor.
    QTemporaryDir dir;
    labtest::writeFile(dir.path() + u"/notes.txt"_s, "staff notes");
    ExamDayWindow window(dir.path());
    window.show();
    // The widgets are found by object name, so renaming one in the window makes findChild return
    // null here.
    auto *text = window.findChild<QLabel *>(u"layoutText"_s);
    auto *create = window.findChild<QPushButton *>(u"createLayout"_s);
    QVERIFY(text->isVisible());
    QVERIFY2(text->text().contains(u"不是考试文件夹"_s), qPrintable(text->text()));
    QVERIFY(text->text().contains(u"prepare"_s));
    QVERIFY(create->isVisible());
    // Nothing is made unasked.
    QVERIFY(!QFileInfo::exists(dir.path() + u"/prepare"_s));
    // The layout is made within the click, so the folders are checked at once without waiting.
    QTest::mouseClick(create, Qt::LeftButton);
    for (const char *stage : {"prepare", "seal", "console", "archives", "grade", "grade/result"})
        QVERIFY(QFileInfo(dir.path() + u"/"_s + QLatin1String(stage)).isDir());
    // A file that was there before must come through the laying out unchanged.
    QCOMPARE(labtest::readAll(dir.path() + u"/notes.txt"_s), QByteArray("staff notes"));
    QVERIFY(!text->isVisible());
    QCOMPARE(stateWord(window.shownStep(StepId::Roster).state), stateWord(StepState::Missing));

    // A stage folder picked instead of its exam folder opens the exam folder.
    window.openFolder(dir.path() + u"/grade"_s);
    // The window moves up from grade/ to the exam folder above it instead of treating grade/ as a
    // folder to lay out.
    QCOMPARE(window.folder(), QDir(dir.path()).absolutePath());
    QVERIFY(!text->isVisible());
    QVERIFY(!QFileInfo::exists(dir.path() + u"/grade/prepare"_s));

    // A file where the folder should be: said so, nothing offered.
    window.openFolder(dir.path() + u"/notes.txt"_s);
    QVERIFY(text->isVisible());
    QVERIFY2(text->text().contains(u"是一个文件"_s), qPrintable(text->text()));
    QVERIFY(!create->isVisible());
}

// Nothing is pressed here. The QTRY macros keep the event loop running, for up to 5 seconds each,
// so that the window can notice the changes by itself.
void TestExamDayWindow::changesShowWithoutAPress()
{
    DayFixture day;
    ExamDayWindow window(day.paths.root);
    window.show();
    QCOMPARE(stateWord(window.shownStep(StepId::Roster).state), stateWord(StepState::Missing));
    day.writeStandardRoster();
    QTRY_COMPARE_WITH_TIMEOUT(stateWord(window.shownStep(StepId::Roster).state),
                              stateWord(StepState::Ready), 5000);
    // A login appended to the console's log shows in the table.
    day.write(u"console/server.ini"_s, "01\r\n");
    // A start line alone, so the count begins at 0 and the later change to 1 can come only from
    // the appended login.
    day.writeText(u"console/server.log"_s, {u"2026-06-15 08:30:00  开始接受登录，考号前两位 01"_s});
    QTRY_VERIFY_WITH_TIMEOUT(window.shownStep(StepId::Console).text.contains(u"0 人已登录"_s),
                             5000);
    QFile log(day.at(u"console/server.log"_s));
    // Appending changes the file but not the list of files in console/, so noticing new files
    // alone would not be enough.
    QVERIFY(log.open(QIODevice::Append));
    log.write(lab::toAnsi(u"2026-06-15 08:31:00  登记 010002 李娜 192.168.1.7\r\n"_s));
    // Closing writes out the buffered line; until then the window could wait for a change that is
    // not yet on disk.
    log.close();
    QTRY_VERIFY_WITH_TIMEOUT(window.shownStep(StepId::Console).text.contains(u"1 人已登录"_s),
                             5000);
}

// The dry run writes nothing: the window makes it by itself as result/ changes.
void TestExamDayWindow::dryRunFollowsTheFolders()
{
    // Two good folders and one broken make 3. After the broken one is removed, the window must run
    // again by itself and reach 2 folders with none broken.
    DayFixture day;
    day.writeGrading(2);
    writeBrokenExaminee(day);
    ExamDayWindow window(day.paths.root);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(stateWord(window.shownStep(StepId::DryRun).state),
                              stateWord(StepState::Broken), 10000);
    const StepStatus broken = window.shownStep(StepId::DryRun);
    QVERIFY2(broken.text.startsWith(u"3 个答卷文件夹中 1 个会使阅卷停下"_s),
             qPrintable(broken.text));
    QVERIFY(broken.details.value(0).startsWith(u"010007李四："_s));

    QProcess::execute(u"rm"_s, {u"-rf"_s, day.at(u"grade/result/010007李四"_s)});
    QTRY_COMPARE_WITH_TIMEOUT(stateWord(window.shownStep(StepId::DryRun).state),
                              stateWord(StepState::Done), 10000);
    QVERIFY(window.shownStep(StepId::DryRun).text.startsWith(u"2 个答卷文件夹中 0 个"_s));
}

void TestExamDayWindow::longDetailListsAreCut()
{
    DayFixture day;
    // The number is padded to two digits, giving 010001 to 010012. None has an answer folder, so
    // each archive adds one detail line, 12 in all.
    for (int i = 1; i <= 12; ++i)
        day.write(u"archives/0100%1某人.zip"_s.arg(i, 2, 10, QLatin1Char('0')), "PK");
    ExamDayWindow window(day.paths.root);
    window.show();
    // The step itself keeps all its details; the cut is made only in the tree.
    QCOMPARE(window.shownStep(StepId::Answers).details.size(), 12);
    auto *tree = window.findChild<QTreeWidget *>(u"steps"_s);
    // The tree's top rows stand in the order of StepId, so the enum value serves as the row index.
    QTreeWidgetItem *answers = tree->topLevelItem(int(StepId::Answers));
    // Eight rows are seven details and one closing row for the rest: 12 - 7 = 5 lines.
    QCOMPARE(answers->childCount(), 8);
    QCOMPARE(answers->child(7)->text(2), u"……另有 5 行（鼠标停在这一行上可以看到）"_s);
    // The tooltip holds the five lines left out, and five lines have four breaks between them.
    QCOMPARE(answers->child(7)->toolTip(2).count(u'\n'), 4);
}

void TestExamDayWindow::helpShowsTheGuide()
{
    DayFixture day;
    ExamDayWindow window(day.paths.root);
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>(u"help"_s), Qt::LeftButton);
    auto *guide = window.findChild<QTextBrowser *>(u"guide"_s);
    QVERIFY(guide);
    QVERIFY(guide->isVisible());
    const QString text = guide->toPlainText();
    QVERIFY2(text.startsWith(u"考试日使用说明"_s), qPrintable(text.left(40)));
    // Every step's button is named in it, by the caption the window shows.
    for (StepId id : AllSteps) {
        const QString caption = window.stepButton(id)->text();
        QVERIFY2(text.contains(caption), qPrintable(caption));
    }
}

// Sets a roster against answer folders that do not quite match it, grades, and compares the whole
// table cell by cell.
void TestExamDayWindow::tableAndResults()
{
    DayFixture day;
    day.writeRoster(
        {u"010001\t孙磊"_s, u"010002\t孙芳"_s, u"010009\t没来"_s, u"010005 没有制表符"_s});
    // Makes folders for 010001 to 010003. So 010009 on the roster has no folder, and 010003 has a
    // folder but is not on the roster.
    day.writeGrading(3);
    ExamDayWindow window(day.paths.root);
    QList<QUrl> opened;
    // Collects the addresses instead of opening them, so no other program starts and their order
    // can be checked.
    window.setUrlOpener([&](const QUrl &url) { opened.append(url); });
    window.show();
    QCOMPARE(press(window, StepId::Grade), QString());

    QTableWidget *table = window.table();
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.append(table->item(r, c) ? table->item(r, c)->text() : QString());
        rows.append(cells.join(u'|'));
    }
    // Roster lines come first in their own order, the line without a tab among them, and then the
    // folder that is not on the roster. That line takes no examinee number and keeps its raw text
    // in the name column.
    QCOMPARE(rows, (QStringList{
                       u"010001|孙磊|—|010001孙磊|—|是|"_s,
                       u"010002|孙芳|—|010002孙芳|—|是|"_s,
                       u"010009|没来|—|无|—|否|无答卷"_s,
                       u"|010005 没有制表符||ks.txt 第4行没有制表符，不算考生|||没有制表符"_s,
                       u"010003|||答卷文件夹 010003张伟|||不在名单"_s,
                   }));

    // Return on the focused button presses it.
    auto *roster = window.findChild<QPushButton *>(u"openRoster"_s);
    roster->setFocus();
    QTest::keyClick(roster, Qt::Key_Return);
    QVERIFY(QFileInfo::exists(day.at(u"grade/名单核对.xlsx"_s)));
    // value() gives an empty address when nothing was opened, so the comparison fails cleanly
    // instead of reading past the end.
    QCOMPARE(opened.value(0), QUrl::fromLocalFile(day.at(u"grade/名单核对.xlsx"_s)));
    QTest::mouseClick(window.findChild<QPushButton *>(u"openCheck"_s), Qt::LeftButton);
    QCOMPARE(opened.value(1), QUrl::fromLocalFile(day.at(u"grade/check.xlsx"_s)));
    // No mails were graded in this exam, so there is no mail sheet to open.
    QVERIFY(!window.findChild<QPushButton *>(u"openMail"_s)->isEnabled());
}

// An answer folder that stops the grading: the window offers to grade again passing over every
// folder that cannot be graded; taken, the rows of the others are written and the folder listed.
void TestExamDayWindow::brokenFolderPassedOver()
{
    DayFixture day;
    day.writeGrading(2);
    writeBrokenExaminee(day);
    QStringList asked;
    // Answers the message box in place of a user, who would otherwise be waited for. It keeps each
    // box's text and presses the skip button where the box has one.
    lab::setBoxHandler([&](QMessageBox &box) {
        asked.append(box.text());
        if (QAbstractButton *skip = box.findChild<QAbstractButton *>(u"SkipButton"_s))
            skip->click();
    });
    ExamDayWindow window(day.paths.root);
    window.show();
    QSignalSpy finished(&window, &ExamDayWindow::jobFinished);
    // Clicked directly because one click leads to two runs here, and press() would return after
    // the first.
    QTest::mouseClick(window.stepButton(StepId::Grade), Qt::LeftButton);
    // The run that stops, then the run that passes over the broken folder.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
    lab::setBoxHandler({});
    // One question in all: the second run passes over the broken folder without asking again.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(u"010007李四"_s), qPrintable(asked[0]));
    // The second run's failure text must be empty, although a folder was left out; the record
    // tells of that instead.
    QCOMPARE(finished.at(1).at(1).toString(), QString());
    QVERIFY2(window.record().contains(u"有1份答卷未批阅"_s), qPrintable(window.record()));
    const QByteArray sheet = labtest::readAll(day.at(u"grade/check.xls"_s));
    // Rows end in CR LF, so counting the line ends counts the rows: 1 header and 2 examinees make
    // 3, with none for 010007.
    QCOMPARE(sheet.count("\r\n"), 1 + 2); // the header and the two others' rows
    QVERIFY(window.stepButton(StepId::Grade)->isEnabled());
}

// The window needs a full QApplication, so the plain QTest main is used here.
QTEST_MAIN(TestExamDayWindow)
#include "tst_examdaywindow.moc"
