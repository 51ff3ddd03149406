/*
 * Drives the two mail windows and their batch tools against temporary folders and checks layout,
 * button states, texts and the files left behind. Window tests install callbacks for message
 * boxes, failures and run progress, then press the button; the callbacks record what the window
 * shows in the middle of a run, which can't be seen once the click has returned. Batch tests start
 * the tool as a process and compare exit code, both output streams and the result file. Callbacks
 * capture local variables by reference, so those set through the global functions have to be
 * removed before the next test.
 */
#include "MailGraderWindow.h"
#include "MailPrepWindow.h"
#include "TestFiles.h"
#include "TestWidgets.h"

#include "FormUi.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using labtest::ButtonState;
using labtest::readAll;
using labtest::runTool;
using labtest::stateOf;
using labtest::ToolRun;
using labtest::writeFile;

namespace {

// Two mails that each leave a note: a sender without "@" and a subject in plain text.
void writeNotedMails(const QString &folder)
{
    // The folder has to exist before the two mails are written into it.
    QDir(folder).mkdir(QStringLiteral("ornel"));
    writeFile(folder + u"/ornel/a.eml"_s, "From: nobody\r\n");
    writeFile(folder + u"/ornel/b.eml"_s,
              "From: 123456@x\r\nSubject: \xBC\xC6\xCB\xE3\xBB\xFA\xCE\xC4"
              "\xBB\xAF\xBB\xF9\xB4\xA1\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4\r\n");
}

// The state of the button while a run is going on: waiting text, disabled. Tests compare it with
// states recorded inside callbacks.
const ButtonState Busy{u"请等待…"_s, false};

} // namespace

class TestMailWindows : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and data row, even when a check has ended it
    // early. The handlers refer to local variables of the test, which are gone by then.
    void cleanup() { lab::setFailureHandler({}); }
    void mailmarkLayout();
    void mailmarkNotesFollowResize_data();
    void mailmarkNotesFollowResize();
    void mailmarkNotesAcrossRuns();
    void mailmarkFailure();
    void mailprepLayout();
    void mailprepRunAndFailure();
    void returnPressesButton_data();
    void returnPressesButton();
    void batch_data();
    void batch();
    void openSheet_data();
    void openSheet();
};

void TestMailWindows::mailmarkLayout()
{
    QTemporaryDir dir;
    lab::mail::MailGraderWindow form(dir.path());
    QCOMPARE(form.objectName(), u"Form1"_s);
    QCOMPARE(form.windowTitle(), u"邮件内容批阅"_s);
    // The strip with the folder line is added below the form's own 6180 units, so the width stays
    // 5460.
    QCOMPARE(form.size(), lab::formSize(5460, 6180 + lab::FolderStripHeight));
    // Different minimum and maximum sizes mean that the window can be resized.
    QVERIFY(form.minimumSize() != form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The public members must be the same widgets that a search by object name finds.
    QCOMPARE(form.findChild<QPushButton *>(u"Command1"_s), form.Command1);
    QCOMPARE(form.findChild<QPlainTextEdit *>(u"Text1"_s), form.Text1);
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"邮件内容批阅"_s, true}));
    QCOMPARE(form.Command1->geometry(), lab::formRect(1785, 210, 1845, 495));
    QCOMPARE(form.Text1->geometry(), lab::formRect(435, 930, 4590, 4740));
    QCOMPARE(form.Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.Text1->toPlainText(), QString());
    // Placed at the centre of the screen, frame and title bar included, once it is shown.
    form.show();
    // The frame is known only after the window system has shown the window, so the position can't
    // be checked earlier.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint offset =
        form.frameGeometry().center() - form.screen()->availableGeometry().center();
    // Centres are whole pixels, so an odd or even difference in size can shift them by one.
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

void TestMailWindows::mailmarkNotesFollowResize_data()
{
    // The QSize is a difference, not a size, so its parts may be zero or negative. "smaller" opens
    // at 5460 wide and goes to 3960.
    QTest::addColumn<QSize>("grow"); // in form units, added to the opening client area
    QTest::newRow("wider and taller") << QSize(3000, 2000);
    QTest::newRow("taller only") << QSize(0, 4500);
    QTest::newRow("smaller") << QSize(-1500, -1200);
}

// Resized, the notes box keeps its left and top and its margins to the right and bottom edge;
// the button stays; back at the opening size everything is as the window opened.
void TestMailWindows::mailmarkNotesFollowResize()
{
    QFETCH(QSize, grow);
    QTemporaryDir dir;
    lab::mail::MailGraderWindow form(dir.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect opening = lab::formRect(435, 930, 4590, 4740);
    // Checks the starting point first, so that a later mismatch comes from the resize.
    QCOMPARE(form.Text1->geometry(), opening);

    const int height = 6180 + lab::FolderStripHeight;
    const QSize size = lab::formSize(5460 + grow.width(), height + grow.height());
    form.resize(size);
    // The window system may apply the new size later, so this waits for it before the contents are
    // measured.
    QTRY_COMPARE(form.size(), size);
    // Both margins of a direction added together. In width that is 5460 - 4590 = 870 units, 435 on
    // each side; a window 8460 wide therefore needs a box of 7590. As the top left corner is
    // fixed, keeping the sum keeps the right and bottom margins.
    const QSize margins = lab::formSize(5460, height) - opening.size();
    QCOMPARE(form.Text1->geometry(),
             QRect(opening.topLeft(),
                   QSize(size.width() - margins.width(), size.height() - margins.height())));
    QCOMPARE(form.Command1->geometry(), lab::formRect(1785, 210, 1845, 495));
    // The folder line stays under the notes box, as wide as it.
    QCOMPARE(form.folderBar->label->geometry().left(), opening.left());
    // Checked as an order, not as an exact distance, so the gap between box and label is free to
    // change.
    QVERIFY(form.folderBar->label->geometry().top() > form.Text1->geometry().bottom());
    QCOMPARE(form.folderBar->button->geometry().right(), form.Text1->geometry().right());

    // Going back must give the exact opening rectangle, so no rounding may add up over several
    // resizes.
    form.resize(lab::formSize(5460, height));
    QTRY_COMPARE(form.Text1->geometry(), opening);
}

// Two runs over the same mails, to show that the notes box grows while the sheet is written anew.
void TestMailWindows::mailmarkNotesAcrossRuns()
{
    QTemporaryDir dir;
    writeNotedMails(dir.path());
    lab::mail::MailGraderWindow form(dir.path());
    QList<std::pair<QString, ButtonState>> messages;
    QStringList notesAtMessage;
    form.setMessageBox([&](const QString &text) {
        // Keeps the first line of the message, as the rest holds the count and the folder. The
        // button is recorded here because it is enabled again once the click returns.
        messages.append({text.section(QLatin1Char('\n'), 0, 0), stateOf(form.Command1)});
        notesAtMessage.append(form.Text1->toPlainText());
    });
    // Stands for text typed by the user; its five characters are cut off again below to get the
    // notes of the first run.
    form.Text1->setPlainText(u"staff"_s);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"邮件内容批阅"_s, true}));
    const QByteArray firstSheet = readAll(dir.filePath(u"oe2.xls"_s));
    // The file name is the last cell of a row, so the line break right after it belongs to the
    // match.
    QVERIFY(firstSheet.contains("a.eml\r\n") && firstSheet.contains("b.eml\r\n"));

    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0], std::make_pair(u"批阅结束"_s, Busy));
    QCOMPARE(messages[1], std::make_pair(u"批阅结束"_s, Busy));
    // Equal bytes show that the second run replaced the rows instead of adding to them.
    QCOMPARE(readAll(dir.filePath(u"oe2.xls"_s)), firstSheet);

    // Each run appends its notes, one line each, after what the box held; nothing is cleared.
    QVERIFY(notesAtMessage[0].startsWith(u"staff"_s));
    const QString runNotes = notesAtMessage[0].mid(5);
    QStringList lines = runNotes.split(QLatin1Char('\n'));
    // Each note ends with a line break, so splitting leaves an empty last part, which is taken off
    // before sorting.
    QCOMPARE(lines.takeLast(), QString());
    // The mails are graded in the order the folder lists them, which is not fixed.
    lines.sort();
    QCOMPARE(lines, (QStringList{u"a.eml域名错未批"_s, u"b.eml"_s}));
    // The notes of both runs must be the same text in the same order, following the typed text
    // directly.
    QCOMPARE(form.Text1->toPlainText(), u"staff"_s + runNotes + runNotes);
}

void TestMailWindows::mailmarkFailure()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"ornel"_s);
    // The second line has an "@" but no "From: ", which makes grading stop there; the failure text
    // must name that line.
    writeFile(dir.filePath(u"ornel/m.eml"_s), "Subject: x\r\nFrom@x\r\n");
    lab::mail::MailGraderWindow form(dir.path());
    bool messageShown = false;
    form.setMessageBox([&](const QString &) { messageShown = true; });
    QString failure;
    lab::setFailureHandler([&](QWidget *, const QString &text) { failure = text; });
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QVERIFY2(failure.startsWith(u"Invalid argument: "_s), qPrintable(failure));
    QVERIFY2(failure.contains(u"ornel/m.eml line 2"_s), qPrintable(failure));
    // The closing message belongs to a finished run, so a failed one must not show it.
    QVERIFY(!messageShown);
    // The window stays as before the press; once the mail is mended, the next press grades.
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"邮件内容批阅"_s, true}));
    writeFile(dir.filePath(u"ornel/m.eml"_s), "Subject: x\r\nFrom: 123456@x\r\n");
    // Cleared so that the check after the second press can't see the text of the first failure.
    failure.clear();
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(failure, QString());
    QVERIFY(messageShown);
    QVERIFY(readAll(dir.filePath(u"oe2.xls"_s)).contains("m.eml"));
}

void TestMailWindows::mailprepLayout()
{
    QTemporaryDir dir;
    lab::mail::MailPrepWindow form(dir.path());
    QCOMPARE(form.objectName(), u"Form1"_s);
    QCOMPARE(form.windowTitle(), u"考生邮件文件夹准备"_s);
    QCOMPARE(form.size(), lab::formSize(6675, 2535 + lab::FolderStripHeight));
    QVERIFY(form.minimumSize() != form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Child widgets take over the form's font unless they set their own, so the labels at 15
    // points and the button at 9 are checked separately.
    QCOMPARE(form.font().pointSizeF(), 21.75);
    QCOMPARE(form.findChild<QLabel *>(u"Label2"_s), form.Label2);
    QCOMPARE(form.findChild<QLabel *>(u"Label1"_s), form.Label1);
    QCOMPARE(form.findChild<QPushButton *>(u"Command1"_s), form.Command1);
    QCOMPARE(form.Label2->text(), u"要求ks.txt、Userdata.rec和邮件文件在当前文件夹"_s);
    QCOMPARE(form.Label2->geometry(), lab::formRect(480, 360, 5940, 660));
    QCOMPARE(form.Label2->font().pointSizeF(), 15.0);
    QCOMPARE(form.Label1->text(), u"结果在email文件夹"_s);
    QCOMPARE(form.Label1->geometry(), lab::formRect(480, 1200, 5940, 420));
    QCOMPARE(form.Label1->font().pointSizeF(), 15.0);
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"开始"_s, true}));
    QCOMPARE(form.Command1->geometry(), lab::formRect(2640, 1800, 1500, 435));
    QCOMPARE(form.Command1->font().pointSizeF(), 9.0);
}

void TestMailWindows::mailprepRunAndFailure()
{
    QTemporaryDir dir;
    // The first field of the line, 010001, becomes the name of the folder under email.
    writeFile(dir.filePath(u"ks.txt"_s), "010001\tA\r\n");
    writeFile(dir.filePath(u"userdata.rec"_s), "u");
    writeFile(dir.filePath(u"1212121212.eml"_s), "m");
    QDir(dir.path()).mkdir(u"email"_s);
    lab::mail::MailPrepWindow form(dir.path());
    QList<ButtonState> during;
    // The probe is called during a run and records the button, which is enabled again by the time
    // the click returns.
    form.setRunProbe([&] { during.append(stateOf(form.Command1)); });
    QString failure;
    lab::setFailureHandler([&](QWidget *, const QString &text) { failure = text; });

    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(failure, QString());
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"开始"_s, true}));
    QCOMPARE(readAll(dir.filePath(u"email/010001/1212121212.eml"_s)), QByteArray("m"));

    // The folder of the first run exists now: the second run stops, and the window is as
    // before the press; with that folder moved away, the third press prepares it again.
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Two entries show that the failing run also got as far as disabling the button.
    QCOMPARE(during, (QList<ButtonState>{Busy, Busy}));
    QVERIFY2(failure.startsWith(u"Path/File access error: "_s), qPrintable(failure));
    QVERIFY2(failure.contains(u"ks.txt line 1"_s), qPrintable(failure));
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"开始"_s, true}));
    // The new name is relative to email, so "../old010001" moves the folder out of it, next to
    // ks.txt. The name 010001 is then free for the third run.
    QVERIFY(QDir(dir.filePath(u"email"_s)).rename(u"010001"_s, u"../old010001"_s));
    failure.clear();
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(failure, QString());
    QCOMPARE(readAll(dir.filePath(u"email/010001/1212121212.eml"_s)), QByteArray("m"));
}

void TestMailWindows::returnPressesButton_data()
{
    QTest::addColumn<bool>("mark");
    // Keys are stored as int and turned back into Qt::Key for the click.
    QTest::addColumn<int>("key");
    QTest::newRow("mailmark return") << true << int(Qt::Key_Return);
    QTest::newRow("mailmark enter") << true << int(Qt::Key_Enter);
    QTest::newRow("mailprep return") << false << int(Qt::Key_Return);
    QTest::newRow("mailprep enter") << false << int(Qt::Key_Enter);
}

// Return or Enter on the button that has the focus clicks it, as Space does.
void TestMailWindows::returnPressesButton()
{
    QFETCH(bool, mark);
    QFETCH(int, key);
    QTemporaryDir dir;
    if (mark) {
        writeNotedMails(dir.path());
        lab::mail::MailGraderWindow form(dir.path());
        QStringList messages;
        form.setMessageBox([&](const QString &text) { messages.append(text); });
        // The event goes straight to the button, so the window need not be shown or active. The
        // message counts both mails although each leaves a note, and one arg() fills both places
        // of the folder.
        QTest::keyClick(form.Command1, Qt::Key(key));
        // "批阅结束", then how many mails and where the sheets are.
        QCOMPARE(messages,
                 QStringList{u"批阅结束\n批阅了 2 封邮件，成绩在 %1/oe2.xls 和 %1/oe2.xlsx"_s.arg(
                     dir.path())});
        QVERIFY(QFile::exists(dir.filePath(u"oe2.xls"_s)));
    } else {
        // The same input as for a mouse click, so the key must lead to the same copied mail.
        writeFile(dir.filePath(u"ks.txt"_s), "010001\tA\r\n");
        writeFile(dir.filePath(u"userdata.rec"_s), "u");
        writeFile(dir.filePath(u"1212121212.eml"_s), "m");
        QDir(dir.path()).mkdir(u"email"_s);
        lab::mail::MailPrepWindow form(dir.path());
        QTest::keyClick(form.Command1, Qt::Key(key));
        QCOMPARE(readAll(dir.filePath(u"email/010001/1212121212.eml"_s)), QByteArray("m"));
    }
}

void TestMailWindows::batch_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("input"); // ornel/m.eml for mailmark, ks.txt for mailprep
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("err");       // a part of the one stderr line
    QTest::addColumn<QByteArray>("result"); // oe2.xls, or email/020202/1212121212.eml

    // One mail gives two notes, first for the sender and then for the subject, and still gets a
    // row, with 0 for subject and content.
    QTest::newRow("mailmark notes then the closing text")
        << u"mailmark"_s
        << QByteArray("From: none\r\nSubject: \xBC\xC6\xCB\xE3\xBB\xFA\xCE\xC4"
                      "\xBB\xAF\xBB\xF9\xB4\xA1\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4\r\n")
        << 0
        << QStringList{u"m.eml域名错未批"_s, u"m.eml"_s, u"批阅结束"_s,
                       u"批阅了 1 封邮件，成绩在 %1/oe2.xls 和 %1/oe2.xlsx"_s}
        << QString()
        << QByteArray("\xB4\xED\xCE\xF3\tcc\t 2 \tsubject\t 0 \tContent\t 0 \tm.eml\r\n");
    // The first line is noted before the second one stops the run. The sheet then holds just the
    // first cell and its tab, so cells are written as the mail is read.
    QTest::newRow("mailmark failure")
        << u"mailmark"_s << QByteArray("From: x\r\nFrom@x\r\n") << 1
        << QStringList{u"m.eml域名错未批"_s} << u"mailmark: Invalid argument: "_s
        << QByteArray("\xB4\xED\xCE\xF3\t");
    QTest::newRow("mailprep") << u"mailprep"_s << QByteArray("020202\tA\r\n") << 0
                              << QStringList{u"建立了 1 个考生邮件文件夹，在 %1/email"_s}
                              << QString() << QByteArray("template");
    // The blank second line is refused, and the valid first line leaves no mail either.
    // "<missing>" is the result expected for a file that does not exist.
    QTest::newRow("mailprep failure")
        << u"mailprep"_s << QByteArray("020202\tA\r\n\r\n") << 1 << QStringList{}
        << u"mailprep: Invalid argument: "_s << QByteArray("<missing>");
}

void TestMailWindows::batch()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QFETCH(QByteArray, result);
    QTemporaryDir dir;
    QString resultFile;
    if (tool == u"mailmark"_s) {
        QDir(dir.path()).mkdir(u"ornel"_s);
        writeFile(dir.filePath(u"ornel/m.eml"_s), input);
        resultFile = dir.filePath(u"oe2.xls"_s);
    } else {
        writeFile(dir.filePath(u"ks.txt"_s), input);
        writeFile(dir.filePath(u"userdata.rec"_s), "u");
        writeFile(dir.filePath(u"1212121212.eml"_s), "template");
        QDir(dir.path()).mkdir(u"email"_s);
        resultFile = dir.filePath(u"email/020202/1212121212.eml"_s);
    }
    // Both tools take the same arguments; what differs is the input prepared above and the file
    // that is checked.
    const ToolRun run = runTool(tool, {u"--batch"_s, u"--folder"_s, dir.path()});
    QCOMPARE(run.exitCode, exitCode);
    // Replaced in place because arg() warns about a string without a marker, and some of the lines
    // have none.
    for (QString &line : out)
        line.replace(u"%1"_s, dir.path()); // the lines that name the folder
    QCOMPARE(run.outLines(), out);
    if (err.isEmpty()) {
        // A successful run must leave stderr empty, so warnings count as failures here.
        QCOMPARE(run.err, QString());
    } else {
        // The folder stands between the start of the message and the line number and changes with
        // each run, so the two parts are checked apart.
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        QVERIFY2(run.err.contains(u" line 2"_s), qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    }
    // Checked after failures too, as the rows also state what a stopped run leaves behind.
    QCOMPARE(readAll(resultFile), result);
}

// oe2.xlsx open in the spreadsheet program: the window asks, and "取消" leaves both sheets as
// they were; --batch says so on stderr and replaces them.
void TestMailWindows::openSheet_data()
{
    QTest::addColumn<bool>("batch");
    // Object name of the button to click in the box; empty for --batch, where no box is answered.
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("window, cancelled") << false << u"CancelButton"_s << false;
    QTest::newRow("window, gone on") << false << u"GoOnButton"_s << true;
    QTest::newRow("--batch") << true << QString() << true;
}

void TestMailWindows::openSheet()
{
    QFETCH(bool, batch);
    QFETCH(QString, press);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    writeNotedMails(dir.path());
    writeFile(dir.filePath(u"oe2.xls"_s), "old");
    // This lock file alone makes oe2.xlsx count as open. The sheet itself is not created here, so
    // its presence at the end proves that the run wrote it.
    writeFile(dir.filePath(u".~lock.oe2.xlsx#"_s), ",staff,pc,01.01.2027 08:00,file:///x;");
    if (batch) {
        const ToolRun run = runTool(u"mailmark"_s, {u"--batch"_s, u"--folder"_s, dir.path()});
        QCOMPARE(run.exitCode, 0);
        // The whole of stderr is compared, so the warning must come once and alone, and the exit
        // code stays 0.
        QCOMPARE(run.err, u"mailmark: warning: %1/oe2.xlsx is open in a spreadsheet program "
                          u"(.~lock.oe2.xlsx# beside it); replacing it\n"_s.arg(dir.path()));
    } else {
        lab::mail::MailGraderWindow form(dir.path());
        // Takes the closing message of a run that goes on, which would otherwise wait for an
        // answer.
        form.setMessageBox([](const QString &) {});
        QStringList asked;
        // Answers the question in place of the user: notes its text, then clicks the button with
        // the given object name.
        lab::setBoxHandler([&](QMessageBox &box) {
            asked.append(box.text());
            box.findChild<QAbstractButton *>(press)->click();
        });
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        // The handler refers to local variables, and cleanup() resets just the failure handler, so
        // it is removed here, before the checks that may leave the function.
        lab::setBoxHandler({});
        // One question covers both sheets.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].startsWith(u"oe2.xlsx 正在被电子表格程序打开"_s), qPrintable(asked[0]));
        // The button is ready again whichever answer was given.
        QCOMPARE(stateOf(form.Command1), (ButtonState{u"邮件内容批阅"_s, true}));
    }
    // Cancelled, oe2.xls still reads "old" and no oe2.xlsx appears; otherwise both are written.
    QCOMPARE(readAll(dir.filePath(u"oe2.xls"_s)) != "old", replaced);
    QCOMPARE(QFile::exists(dir.filePath(u"oe2.xlsx"_s)), replaced);
}

// Creates the application object, which widgets need before the first of them is built.
QTEST_MAIN(TestMailWindows)
#include "tst_mailwindows.moc"
