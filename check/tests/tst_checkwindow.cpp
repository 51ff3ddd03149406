#include "CheckConstants.h"
#include "GraderWindow.h"
#include "GradingFixture.h"

#include "FailureAdvice.h"
#include "FormUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// Watches for a modal message box while a click runs, records what it showed and the state of
// Command1 at that moment, and dismisses it.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(QPushButton *button) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(10);
    }

    bool shown = false;
    QString text;
    QMessageBox::StandardButtons buttons;
    QString caption;
    bool enabled = true;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_timer.stop();
        shown = true;
        text = box->text();
        buttons = box->standardButtons();
        caption = m_button->text();
        enabled = m_button->isEnabled();
        box->accept();
    }

    QPushButton *m_button;
    QTimer m_timer;
};

} // namespace

class TestCheckWindow : public QObject
{
    Q_OBJECT
private slots:
    void controls();
    void run_data();
    void run();
    void initTestCase();
    void cleanup();
    void failureKeepsWindow_data();
    void failureKeepsWindow();
    void failureBox();
    void examineeFileNamedInTheBox();
    void openSheetIsReplacedOnlyWhenAsked();
    void brokenFolderPassedOver();
    void examDataReadAtEachPress();
};

void TestCheckWindow::controls()
{
    QTemporaryDir dir;
    GraderWindow form(dir.path());
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("理论阅卷"));
    QCOMPARE(form.minimumSize(), formSize(6030, 2475 + FolderStripHeight));
    QCOMPARE(form.maximumSize(), formSize(6030, 2475 + FolderStripHeight));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

    QCOMPARE(form.Label1, form.findChild<QLabel *>(QStringLiteral("Label1")));
    QCOMPARE(form.Label1->text(),
             QStringLiteral("批阅理论题，需要将考生RAR文件解开到result文件夹，并将邮件文件夹复制到"
                            "result文件夹"));
    QCOMPARE(form.Label1->geometry(), formRect(435, 285, 5190, 1035));
    QCOMPARE(form.Label1->font().family(), QStringLiteral("宋体"));
    QCOMPARE(form.Label1->font().pointSizeF(), 15.0);
    QVERIFY(form.Label1->wordWrap());

    QCOMPARE(form.Command1, form.findChild<QPushButton *>(QStringLiteral("Command1")));
    QCOMPARE(form.Command1->text(), QStringLiteral("阅卷"));
    QCOMPARE(form.Command1->geometry(), formRect(2220, 1665, 1320, 360));
    // The button shows "宋体" at 9 points, as the window does.
    QCOMPARE(form.Command1->font().family(), QStringLiteral("宋体"));
    QCOMPARE(form.Command1->font().pointSizeF(), 9.0);
    QVERIFY(form.Command1->isEnabled());

    QStringList names;
    for (const QWidget *child : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        names << child->objectName();
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Command1"), QStringLiteral("FolderButton"),
                                 QStringLiteral("FolderLabel"), QStringLiteral("Label1")}));
    // The folder line under the form's controls shows the folder graded.
    QCOMPARE(form.folderBar->label->toolTip(), dir.path());
    QVERIFY(form.folderBar->label->geometry().top() >= formRect(0, 2475, 1, 1).top());
}

void TestCheckWindow::run_data()
{
    QTest::addColumn<bool>("withExaminees");
    QTest::addColumn<QString>("message");
    // 0: a mouse click; otherwise the key pressed on the button (Return and Enter click it too).
    QTest::addColumn<int>("key");
    QTest::newRow("no answer folders") << false << QStringLiteral("阅卷结束，批阅0份答卷") << 0;
    QTest::newRow("three answer folders") << true << QStringLiteral("阅卷结束，批阅3份答卷") << 0;
    QTest::newRow("three answer folders, Return")
        << true << QStringLiteral("阅卷结束，批阅3份答卷") << int(Qt::Key_Return);
    QTest::newRow("three answer folders, Enter")
        << true << QStringLiteral("阅卷结束，批阅3份答卷") << int(Qt::Key_Enter);
}

void TestCheckWindow::run()
{
    QFETCH(bool, withExaminees);
    QFETCH(QString, message);
    QFETCH(int, key);
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    QString rows;
    if (withExaminees) {
        for (const sample::Examinee &e : {examineeA(), examineeB(), examineeC()})
            sample::writeExaminee(dir.path(), e, Key);
        rows = rowsInListingOrder(dir.path(), expectedRows());
    }

    GraderWindow form(dir.path());
    form.show();
    ModalWatcher seen(form.Command1);
    if (key)
        QTest::keyClick(form.Command1, Qt::Key(key));
    else
        form.Command1->click();

    QVERIFY(seen.shown);
    QCOMPARE(seen.text,
             message + QStringLiteral("\n成绩表已写入 %1/check.xls 和 check.xlsx").arg(dir.path()));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The sheet is complete before the message shows, and the button is still busy then.
    QCOMPARE(seen.caption, QStringLiteral("请等待…"));
    QVERIFY(!seen.enabled);
    QCOMPARE(form.Command1->text(), QStringLiteral("阅卷"));
    QVERIFY(form.Command1->isEnabled());
    QCOMPARE(labtest::readAll(joinPath(dir.path(), QStringLiteral("check.xls"))),
             gbk(sheetHeader() + rows));
    QVERIFY(QFile::exists(joinPath(dir.path(), QStringLiteral("check.xlsx"))));
}

void TestCheckWindow::initTestCase()
{
    installChineseTranslations();
}

void TestCheckWindow::cleanup()
{
    setFailureHandler({});
    setBoxHandler({});
}

// The mistakes of exam day: each stops the run with its line, and the window stays as before
// the press; once the cause is mended, the next press grades.
void TestCheckWindow::failureKeepsWindow_data()
{
    QTest::addColumn<QString>("mistake");
    QTest::addColumn<QString>("line"); // after the folder
    QTest::newRow("an examinee's email.db missing")
        << QStringLiteral("email")
        << QStringLiteral("File not found: %1/result/010001张伟/email.db");
    QTest::newRow("an answer key missing")
        << QStringLiteral("key") << QStringLiteral("File not found: %1/answer1.db");
    QTest::newRow("a malformed exam.ini")
        << QStringLiteral("exam.ini") << QStringLiteral("Invalid argument: %1/exam.ini, line 1 (");
}

void TestCheckWindow::failureKeepsWindow()
{
    QFETCH(QString, mistake);
    QFETCH(QString, line);
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::Examinee e = examineeA();
    e.writeEmail = mistake != QStringLiteral("email");
    sample::writeExaminee(dir.path(), e, Key);
    const QString examData = joinPath(dir.path(), QStringLiteral("exam.ini"));
    if (mistake == QStringLiteral("key"))
        QVERIFY(QFile::remove(joinPath(dir.path(), QStringLiteral("answer1.db"))));
    if (mistake == QStringLiteral("exam.ini"))
        labtest::writeFile(examData, "Page1.TxtSize=7x0\r\n");

    GraderWindow form(dir.path());
    form.show();
    QStringList shown;
    setFailureHandler([&](QWidget *, const QString &text) { shown.append(text); });
    // An answer folder's failure first asks whether to pass it over: stopped there.
    QStringList asked;
    setBoxHandler([&](QMessageBox &box) {
        asked.append(box.text());
        box.findChild<QAbstractButton *>(QStringLiteral("StopButton"))->click();
    });
    {
        ModalWatcher seen(form.Command1);
        form.Command1->click();
        QTest::qWait(30);
        QVERIFY2(!seen.shown, "no completion message after a failure");
    }
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(line.arg(dir.path())), qPrintable(shown[0]));
    QCOMPARE(asked.size(), mistake == QStringLiteral("email") ? 1 : 0);
    setBoxHandler({});
    QVERIFY(form.isVisible());
    QCOMPARE(form.Command1->text(), QStringLiteral("阅卷"));
    QVERIFY(form.Command1->isEnabled());

    // Mended: the missing file or folder is there now.
    writeSmallKeys(dir.path());
    QFile::remove(examData);
    e.writeEmail = true;
    sample::writeExaminee(dir.path(), e, Key);
    ModalWatcher seen(form.Command1);
    form.Command1->click();
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.startsWith(QStringLiteral("阅卷结束，批阅1份答卷\n")),
             qPrintable(seen.text));
    QCOMPARE(shown.size(), 1);
    QVERIFY(QFile::exists(joinPath(dir.path(), QStringLiteral("check.xls"))));
}

// The box a person sees: the tool's Chinese name as its title, Chinese text with the advice and
// the dry-run hint, the English line only in its details.
void TestCheckWindow::failureBox()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    QVERIFY(QFile::remove(joinPath(dir.path(), QStringLiteral("answer2.db"))));
    GraderWindow form(dir.path());
    QString title, text, details;
    setBoxHandler([&](QMessageBox &box) {
        title = box.windowTitle();
        text = box.text();
        details = box.detailedText();
    });
    QCoreApplication::setApplicationName(QStringLiteral("check"));
    form.Command1->click();
    QCOMPARE(title, QStringLiteral("理论阅卷"));
    QVERIFY2(text.startsWith(QStringLiteral("找不到文件：") + dir.path() +
                             QStringLiteral("/answer2.db\n")),
             qPrintable(text));
    QVERIFY2(text.endsWith(GraderWindow::VerifyHintText), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("File not found")));
    QCOMPARE(details,
             QStringLiteral("File not found: ") + dir.path() + QStringLiteral("/answer2.db"));
}

// A broken answer of an examinee is named by the examinee's own answer.db (answer.tmp is the
// copy the grader made of it), with advice for an examinee's file; the English line keeps the
// copy's name.
void TestCheckWindow::examineeFileNamedInTheBox()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::Examinee e = examineeA();
    e.answerPlainOverride = "1\r\n";
    sample::writeExaminee(dir.path(), e, Key);
    GraderWindow form(dir.path());
    QString text, details;
    setBoxHandler([&](QMessageBox &box) {
        // The question whether to pass the folder over comes first: stopped there.
        if (QAbstractButton *stop =
                box.findChild<QAbstractButton *>(QStringLiteral("StopButton"))) {
            stop->click();
            return;
        }
        text = box.text();
        details = box.detailedText();
    });
    form.Command1->click();
    const QString folder = dir.path() + QStringLiteral("/result/010001张伟");
    QVERIFY2(text.startsWith(QStringLiteral("文件内容不完整：") + folder +
                             QStringLiteral("/answer.db\n这是考生文件夹 010001张伟 中")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("answer.tmp")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("原件重新复制")), qPrintable(text));
    QCOMPARE(details,
             QStringLiteral("Input past end of file: ") + folder + QStringLiteral("/answer.tmp"));

    // A missing file of the answer folder is the examinee's too.
    e.answerPlainOverride.clear();
    e.writeEmail = false;
    QTemporaryDir other;
    writeSmallKeys(other.path());
    sample::writeExaminee(other.path(), e, Key);
    GraderWindow second(other.path());
    second.Command1->click();
    QVERIFY2(text.startsWith(
                 QStringLiteral("找不到文件：") + other.path() +
                 QStringLiteral("/result/010001张伟/email.db\n这是考生文件夹 010001张伟 中")),
             qPrintable(text));
}

// check.xlsx open in the spreadsheet program (its lock beside it): the window asks first;
// cancelled, nothing is written; gone on, both sheets are replaced.
void TestCheckWindow::openSheetIsReplacedOnlyWhenAsked()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::writeExaminee(dir.path(), examineeB(), Key);
    labtest::writeFile(joinPath(dir.path(), QStringLiteral(".~lock.check.xlsx#")), "x");
    GraderWindow form(dir.path());
    form.show();
    QStringList asked;
    QString press = QStringLiteral("CancelButton");
    setBoxHandler([&](QMessageBox &box) {
        asked.append(box.text());
        box.findChild<QAbstractButton *>(press)->click();
    });
    form.Command1->click();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(QStringLiteral("check.xlsx 正在被电子表格程序打开")),
             qPrintable(asked[0]));
    QVERIFY(!QFile::exists(joinPath(dir.path(), QStringLiteral("check.xls"))));

    press = QStringLiteral("GoOnButton");
    ModalWatcher seen(form.Command1);
    form.Command1->click();
    QVERIFY(seen.shown);
    QCOMPARE(asked.size(), 2);
    QVERIFY(QFile::exists(joinPath(dir.path(), QStringLiteral("check.xls"))));
    QVERIFY(QFile::exists(joinPath(dir.path(), QStringLiteral("check.xlsx"))));
}

// Passing over the folder that stopped the run: the run is made again without its row, and
// the completion message lists it; the next broken folder is asked about in turn.
void TestCheckWindow::brokenFolderPassedOver()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::Examinee a = examineeA();
    a.writeEmail = false;
    sample::Examinee c = examineeC();
    c.writeEmail = false;
    for (const sample::Examinee &e : {a, examineeB(), c})
        sample::writeExaminee(dir.path(), e, Key);
    QString failure;
    setFailureHandler([&](QWidget *, const QString &text) { failure = text; });
    QStringList asked;
    QStringList informative;
    setBoxHandler([&](QMessageBox &box) {
        asked.append(box.text());
        informative.append(box.informativeText());
        box.findChild<QAbstractButton *>(QStringLiteral("SkipButton"))->click();
    });

    GraderWindow form(dir.path());
    form.show();
    ModalWatcher seen(form.Command1);
    form.Command1->click();
    QCOMPARE(failure, QString());
    QCOMPARE(asked.size(), 2);
    asked.sort();
    QCOMPARE(asked,
             (QStringList{GraderWindow::SkipQuestionText.arg(QStringLiteral("010001张伟")),
                          GraderWindow::SkipQuestionText.arg(QStringLiteral("030003赵丽华"))}));
    QVERIFY2(informative[0].startsWith(QStringLiteral("找不到文件：")), qPrintable(informative[0]));
    QVERIFY(seen.shown);
    QVERIFY(seen.text.startsWith(QStringLiteral("阅卷结束，批阅1份答卷\n")));
    QVERIFY(seen.text.contains(QStringLiteral("有2份答卷未批阅")));
    QVERIFY2(seen.text.contains(QStringLiteral("010001张伟：找不到文件：")), qPrintable(seen.text));
    QVERIFY(seen.text.contains(QStringLiteral("030003赵丽华：找不到文件：")));
    QCOMPARE(labtest::readAll(joinPath(dir.path(), QStringLiteral("check.xls"))),
             gbk(sheetHeader() + expectedRows().value(QStringLiteral("020002李晓明"))));
    QVERIFY(form.Command1->isEnabled());
}

// exam.ini is read when the button is pressed: an edit while the window is open counts at the
// next press.
void TestCheckWindow::examDataReadAtEachPress()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::writeExaminee(dir.path(), examineeB(), Key);
    const QString sheet = joinPath(dir.path(), QStringLiteral("check.xls"));
    const QString row =
        QStringLiteral("020002\t李晓明\t1\t0\t \t0\t \t 12.5 \t %1 \t 6 \t 0 \t\r\n");

    GraderWindow form(dir.path());
    form.show();
    {
        ModalWatcher seen(form.Command1);
        form.Command1->click();
        QVERIFY(seen.shown);
    }
    QCOMPARE(labtest::readAll(sheet), gbk(sheetHeader() + row.arg(6)));
    labtest::writeFile(joinPath(dir.path(), QStringLiteral("exam.ini")),
                       "Page4.Title=<title>Other page</title>\r\n");
    {
        ModalWatcher seen(form.Command1);
        form.Command1->click();
        QVERIFY(seen.shown);
    }
    QCOMPARE(labtest::readAll(sheet), gbk(sheetHeader() + row.arg(4)));
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
