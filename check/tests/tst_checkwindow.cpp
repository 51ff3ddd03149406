#include "CheckConstants.h"
#include "GraderWindow.h"
#include "GradingFixture.h"

#include "FormUi.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// Watches for a modal message box while a click runs, records what it showed and the state of
// Command1 at that moment, and dismisses it. With `press`, it watches for one box after the
// other, pressing in each the button so captioned (or dismissing it), and keeps every text.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(QPushButton *button, QString press = {})
        : m_button(button), m_press(std::move(press))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(10);
    }

    bool shown = false;
    QString text;
    QStringList texts; // with `press`: every box's text, in order
    QMessageBox::StandardButtons buttons;
    QString caption;
    bool enabled = true;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last.data())
            return;
        if (!m_press.isEmpty()) {
            m_last = box;
            texts.append(box->text());
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == m_press) {
                    button->click();
                    return;
                }
            }
            box->accept();
            return;
        }
        m_timer.stop();
        shown = true;
        text = box->text();
        buttons = box->standardButtons();
        caption = m_button->text();
        enabled = m_button->isEnabled();
        box->accept();
    }

    QPushButton *m_button;
    QString m_press;
    QPointer<QMessageBox> m_last; // null once that box is gone: the next may share its address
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
    void failureEndsRun();
    void brokenFolderPassedOver();
    void examDataReadAtEachPress();
};

void TestCheckWindow::controls()
{
    QTemporaryDir dir;
    GraderWindow form(dir.path());
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("理论阅卷"));
    QCOMPARE(form.minimumSize(), formSize(6030, 2475));
    QCOMPARE(form.maximumSize(), formSize(6030, 2475));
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
    QCOMPARE(names, (QStringList{QStringLiteral("Command1"), QStringLiteral("Label1")}));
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

void TestCheckWindow::failureEndsRun()
{
    QTemporaryDir dir;
    writeSmallKeys(dir.path());
    sample::Examinee e = examineeA();
    e.writeEmail = false;
    sample::writeExaminee(dir.path(), e, Key);

    QString shown;
    QString captionThen;
    bool enabledThen = true;
    GraderWindow form(dir.path());
    setFailureHandler([&](QWidget *, const QString &text) {
        shown = text;
        captionThen = form.Command1->text();
        enabledThen = form.Command1->isEnabled();
    });
    ModalWatcher seen(form.Command1);
    form.Command1->click();
    QTest::qWait(50);

    // The handler gets the tool's own line; the box adds the hint to its Chinese text.
    QCOMPARE(shown, QStringLiteral("File not found: ") + dir.path() +
                        QStringLiteral("/result/010001张伟/email.db"));
    QCOMPARE(captionThen, QStringLiteral("请等待…"));
    QVERIFY(!enabledThen);
    // The one box before the failure asked whether to pass over the folder; declined, no
    // completion message follows.
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, GraderWindow::SkipQuestionText.arg(QStringLiteral("010001张伟")));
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

    GraderWindow form(dir.path());
    form.show();
    ModalWatcher seen(form.Command1, GraderWindow::SkipButtonCaption);
    form.Command1->click();
    QTRY_COMPARE(seen.texts.size(), 3);
    QCOMPARE(failure, QString());
    QVERIFY(seen.texts[0].startsWith(GraderWindow::SkipQuestionText.left(5)));
    QVERIFY(seen.texts[1].startsWith(GraderWindow::SkipQuestionText.left(5)));
    QVERIFY(seen.texts[0] != seen.texts[1]);
    QVERIFY(seen.texts[2].startsWith(QStringLiteral("阅卷结束，批阅1份答卷\n")));
    QVERIFY(seen.texts[2].contains(QStringLiteral("有2份答卷未批阅")));
    QVERIFY(seen.texts[2].contains(QStringLiteral("010001张伟: File not found: ")));
    QVERIFY(seen.texts[2].contains(QStringLiteral("030003赵丽华: File not found: ")));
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
