// The console window: controls, geometry, captions, fonts, colours, lines, tab order, focus,
// placement, the confirmations behind reset and exit, and the program's command line.
#include "ConsoleWindow.h"
#include "FormUi.h"
#include "LineControl.h"
#include "ServerConstants.h"
#include "Workstation.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

using lab::server::SocketCount;

namespace {

// Drives the real console window, and for the command line the built server program, in temporary
// folders. Window is the common fixture: it writes a server.ini with prefix 01, lets the system
// choose the login port, fixes the clock and replaces the confirmation box and the program's end
// by recorders, so a test sets answer beforehand and reads questions and ended afterwards. Logins
// arrive over real sockets from Workstation objects, and a click on Command2 sends the notices to
// noticePort, where a listener may or may not wait. Console failures go to one global handler,
// which initTestCase sets.
struct Window
{
    // With the default port 1 nothing is expected to listen, so a notice fails and leaves an
    // anomaly line.
    explicit Window(quint16 noticePort = 1)
    {
        QFile ini(dir.filePath(u"server.ini"_s));
        // A failed QVERIFY would only leave this constructor, not the test that called it, so the
        // result is kept in ok and the tests check it themselves.
        ok = ini.open(QIODevice::WriteOnly) && ini.write("01\r\n") == 4;
        ini.close();
        lab::server::ConsoleSettings settings;
        settings.folder = dir.path();
        // Port 0 lets the system pick a free port; login() asks the console for the real one.
        settings.loginPort = 0;
        settings.noticePort = noticePort;
        form = std::make_unique<lab::server::ConsoleWindow>(settings);
        // The handlers hold this, so a Window has to stay where it was built.
        form->setConfirmHandler([this](const QString &question) {
            questions.append(question);
            return answer;
        });
        form->setEndHandler([this] { ++ended; });
        // A fixed time lets the tests compare whole list and log lines, with 08:30:05 in them.
        form->console().setClock([] { return QTime(8, 30, 5); });
        // Loading comes last, when the handlers, the clock and server.ini are all in place.
        form->load();
    }

    // Sends one login from the workstation and waits until the console has taken it in.
    bool login(Workstation &ws, const QString &examNumber, const QString &name)
    {
        QTcpSocket *socket = ws.openLogin(form->console().loginPort());
        // First waits until the console has taken the connection and is no longer free. Without
        // this step the wait after the disconnect could succeed at once, before the login was even
        // read.
        if (!socket || !QTest::qWaitFor([&] { return !form->console().acceptFree(0); }, 5000))
            return false;
        socket->write(ws.loginMessage(examNumber, name));
        // Data still waiting is sent before the connection closes, so the message is not cut off.
        socket->disconnectFromHost();
        // Free again means that the console is done with this connection, so the next login can
        // follow.
        const bool done = QTest::qWaitFor([&] { return form->console().acceptFree(0); }, 5000);
        delete socket;
        return done;
    }

    // Declared before form and so destroyed after it: the folder outlives the window that reads
    // from it.
    QTemporaryDir dir;
    bool ok = false;
    std::unique_ptr<lab::server::ConsoleWindow> form;
    QStringList questions;
    // What the replaced confirmation box returns; a test changes it before the click.
    bool answer = true;
    // Counts the calls of the end handler, so a second call would show as well.
    int ended = 0;
};

} // namespace

// Qt Test calls initTestCase first and then the tests in the order declared here, each with the
// rows of its _data slot.
class TestServerWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void window();
    void colours();
    void lines();
    void tabOrderAndFocus();
    void loginAndAnomalyShown();
    void anomalyAfterTypedText_data();
    void anomalyAfterTypedText();
    void startDisabledDuringDispatch();
    void keyPressesFocusedButton_data();
    void keyPressesFocusedButton();
    void buttons_data();
    void buttons();
    void confirmBox_data();
    void confirmBox();
    void failedResetKeepsWindow();
    void programListens();
    void badCommandLine_data();
    void badCommandLine();
    void unreadableSettingsEndTheConsole_data();
    void unreadableSettingsEndTheConsole();
};

void TestServerWindow::initTestCase()
{
    // A failure that the console reports fails the running test instead of opening a box. QFAIL
    // returns only from the lambda, so the test itself goes on but is recorded as failed.
    lab::setFailureHandler([](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

void TestServerWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    // Given in the units that formRect turns into pixels, and relative to the parent named in the
    // row.
    QTest::addColumn<QRect>("rect");   // form units
    QTest::addColumn<qreal>("points"); // 0: not a label

    const QString form = u"Form1"_s;
    const QString panel = u"Picture1"_s;
    QTest::newRow("Label1") << u"Label1"_s << form << u"考号    姓名     IP             登录时间"_s
                            << QRect(420, 330, 4305, 285) << 10.5;
    QTest::newRow("List1") << u"List1"_s << form << QString() << QRect(345, 615, 4560, 9060) << 0.0;
    QTest::newRow("Label2") << u"Label2"_s << form << u"登录人数："_s << QRect(405, 9795, 1095, 255)
                            << 10.5;
    QTest::newRow("Label3") << u"Label3"_s << form << QString() << QRect(1455, 9795, 1155, 315)
                            << 10.5;
    QTest::newRow("Label4") << u"Label4"_s << form << u"异常记录"_s << QRect(7215, 330, 960, 240)
                            << 10.5;
    QTest::newRow("Picture1") << u"Picture1"_s << form << QString() << QRect(5280, 600, 4560, 9075)
                              << 0.0;
    // The box begins slightly above and to the left of its panel, and a child widget is clipped by
    // its parent, so those edges stay hidden.
    QTest::newRow("Text1") << u"Text1"_s << panel << QString() << QRect(-45, -15, 3720, 8985)
                           << 0.0;
    QTest::newRow("Command1") << u"Command1"_s << panel << u"考前准备"_s
                              << QRect(3885, 1800, 405, 1200) << 0.0;
    QTest::newRow("Command2") << u"Command2"_s << panel << u"开始考试"_s
                              << QRect(3885, 3810, 405, 1200) << 0.0;
    QTest::newRow("Command3") << u"Command3"_s << panel << u"退出系统"_s
                              << QRect(3870, 5820, 405, 1200) << 0.0;
    QTest::newRow("Label5") << u"Label5"_s << form
                            << u"考试前正确设置server.ini文件中考号前两位数字"_s
                            << QRect(5265, 9795, 4635, 330) << 10.5;
}

void TestServerWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    QFETCH(qreal, points);
    Window w;
    QVERIFY(w.ok);
    // The search goes through all levels, so the controls inside Picture1 are found from the form
    // too.
    const auto *control = w.form->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // Geometry is relative to the parent widget, which is why the rows for the panel's children
    // hold panel coordinates.
    QCOMPARE(control->geometry(), lab::formRect(rect.x(), rect.y(), rect.width(), rect.height()));
    // What the caption column means depends on the type of the control: a label's or button's
    // text, or the content of the text box, which starts empty as the list does.
    if (const auto *label = qobject_cast<const QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else if (const auto *button = qobject_cast<const QPushButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (const auto *text = qobject_cast<const QPlainTextEdit *>(control))
        QCOMPARE(text->toPlainText(), caption);
    else if (const auto *list = qobject_cast<const QListWidget *>(control))
        QCOMPARE(list->count(), 0);
    // Only the label rows carry a size; with 0 the font is left unchecked.
    if (points > 0) {
        QCOMPARE(control->font().pointSizeF(), points);
        QCOMPARE(control->font().family(), u"宋体"_s);
    }
}

void TestServerWindow::window()
{
    Window w;
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    QCOMPARE(form.windowTitle(), u"上机考试监控端"_s);
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(form.minimumSize(), lab::formSize(10170, 10620));
    QCOMPARE(form.maximumSize(), lab::formSize(10170, 10620));
    // With neither a system menu nor title bar buttons, leaving goes through the exit button or a
    // close request of the window manager, and both ask first.
    QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    form.show();
    // The frame is known only once the window is on the screen, and the placement is measured with
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->geometry();
    QCOMPARE(form.frameGeometry().top(), screen.top());
    // Centred by the width with its frame: on a screen 1920 wide, a frame of 700 starts 610 from
    // the left edge.
    QCOMPARE(form.frameGeometry().left(),
             screen.left() + (screen.width() - form.frameGeometry().width()) / 2);
    // Moved away, the window comes back to the top centre at a reset.
    form.move(screen.left() + 5, screen.top() + 40);
    // The fixture answers OK by default, so the reset goes through.
    form.Command1->click();
    // The window system may carry out a move with some delay, so the check is repeated until it
    // holds.
    QTRY_COMPARE(form.frameGeometry().top(), screen.top());
}

void TestServerWindow::colours()
{
    Window w;
    QVERIFY(w.ok);
    const QColor grey(224, 224, 224);
    // Text box and list paint with Base and a plain panel with Window, so both roles are checked
    // for each. The casts give the list elements a common type.
    for (QWidget *widget : {static_cast<QWidget *>(w.form->List1), w.form->Picture1,
                            static_cast<QWidget *>(w.form->Text1)}) {
        QCOMPARE(widget->palette().color(QPalette::Base), grey);
        QCOMPARE(widget->palette().color(QPalette::Window), grey);
    }
    // A plain child widget does not paint its palette background unless this is set, so the grey
    // would not show.
    QVERIFY(w.form->Picture1->autoFillBackground());
    QCOMPARE(w.form->Text1->frameShape(), QFrame::NoFrame);
    QCOMPARE(w.form->Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.form->Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The log can be typed into; anomalyAfterTypedText covers what happens to such text.
    QVERIFY(!w.form->Text1->isReadOnly());
}

void TestServerWindow::lines()
{
    Window w;
    QVERIFY(w.ok);
    // Left edges of the three pairs in form units; Line1 lies 15 units to the right of Line2, so
    // the first pair is at 135 and 150.
    const QList<int> lefts{135, 5100, 10020};
    for (int i = 0; i < 3; ++i) {
        const lab::LineControl *white = w.form->Line2[size_t(i)];
        const lab::LineControl *grey = w.form->Line1[size_t(i)];
        // The three lines of a set share one object name, so they are reached through the arrays;
        // a search by name for a single child could not tell them apart.
        QCOMPARE(white->objectName(), u"Line2"_s);
        QCOMPARE(grey->objectName(), u"Line1"_s);
        QCOMPARE(white->line(),
                 QLine(lab::formPoint(lefts[i], 800), lab::formPoint(lefts[i], 9500)));
        QCOMPARE(grey->line(),
                 QLine(lab::formPoint(lefts[i] + 15, 800), lab::formPoint(lefts[i] + 15, 9500)));
    }
    // Exactly three of each, so no line exists beside those in the arrays.
    QCOMPARE(w.form->findChildren<QWidget *>(u"Line1"_s).size(), 3);
    QCOMPARE(w.form->findChildren<QWidget *>(u"Line2"_s).size(), 3);
}

void TestServerWindow::tabOrderAndFocus()
{
    Window w;
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    form.show();
    // Without an active window the application has no focus widget, so the checks below would
    // compare with null.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(QApplication::focusWidget(), form.List1);
    // Begins after List1, which has the focus at the start, and ends with it, so the loop goes
    // round the whole circle once.
    const QList<QWidget *> order{form.Picture1, form.Text1,    form.Command1,
                                 form.Command2, form.Command3, form.folderBar->button,
                                 form.List1};
    for (QWidget *next : order) {
        // The key goes to the widget that has the focus at the time. The step from Text1 to
        // Command1 also shows that the text box passes Tab on instead of inserting it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestServerWindow::loginAndAnomalyShown()
{
    // Nothing listens on port 1 of the workstations: both notices fail.
    Window w(1);
    QVERIFY(w.ok);
    Workstation ws(150);
    Workstation other(151);
    // 010300 logs in first, yet 010100 is expected in the top row of the list below.
    QVERIFY(w.login(other, u"010300"_s, u"王五"_s));
    QVERIFY(w.login(ws, u"010100"_s, u"张三"_s));
    QCOMPARE(w.form->List1->count(), 2);
    // The name gets 6 spaces, and the address of 11 characters gets 7 to fill 18.
    QCOMPARE(w.form->List1->item(0)->text(), u"010100    张三      127.0.0.150       08:30:05"_s);
    QCOMPARE(w.form->Label3->text(), u"2"_s);
    w.form->Command2->click();
    // Failed connections are reported through the event loop, so the log is polled until both
    // lines are in.
    QTRY_COMPARE(w.form->logText().count(u"\r\n"_s), 2);
    QVERIFY(w.form->logText().contains(u"08:30:05  010100张三 网络故障，请重新登录\r\n"_s));
    // Two lines that each end in a line end leave an empty third block after them.
    QCOMPARE(w.form->Text1->blockCount(), 3);
}

void TestServerWindow::anomalyAfterTypedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("before"); // the log's text before the new line, CR LF line ends
    // No line break is added: the anomaly line continues the typed one, which then reads
    // "备注08:30:05  010100张三" and so on.
    QTest::newRow("one line, no line end") << u"备注"_s << u"备注"_s;
    QTest::newRow("two lines") << u"备注\n第二行"_s << u"备注\r\n第二行"_s;
    QTest::newRow("ends in a line end") << u"备注\n"_s << u"备注\r\n"_s;
}

// What the operator typed into the log stays; the anomaly line follows it directly.
void TestServerWindow::anomalyAfterTypedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, before);
    Window w(1);
    QVERIFY(w.ok);
    Workstation ws(152);
    QVERIFY(w.login(ws, u"010100"_s, u"张三"_s));
    // Typed as the operator does: text at the cursor, Return for a new line.
    w.form->Text1->insertPlainText(typed.section(u'\n', 0, 0));
    // Each further part is a Return and then its text. For "备注\n" the only further part is empty,
    // so just the Return remains.
    for (const QString &line : typed.split(u'\n').mid(1)) {
        QTest::keyClick(w.form->Text1, Qt::Key_Return);
        w.form->Text1->insertPlainText(line);
    }
    // logText gives CR LF line ends where the text box itself holds plain LF; the last check of
    // this test compares the same text in both forms.
    QCOMPARE(w.form->logText(), before);
    w.form->Command2->click();
    const QString expected = before + u"08:30:05  010100张三 网络故障，请重新登录\r\n"_s;
    QTRY_COMPARE(w.form->logText(), expected);
    QCOMPARE(w.form->Text1->toPlainText(), QString(expected).replace(u"\r\n"_s, u"\n"_s));
}

void TestServerWindow::startDisabledDuringDispatch()
{
    constexpr int Count = 12;
    std::vector<std::unique_ptr<Workstation>> lab;
    // Gives the workstations the numbers 160 to 171.
    for (int i = 0; i < Count; ++i)
        lab.push_back(std::make_unique<Workstation>(160 + i));
    QList<Workstation *> listeners;
    for (const auto &station : lab)
        listeners.append(station.get());
    // The console has a single notice port for all workstations, so all twelve must listen on the
    // same one, and that before the Window is built with it.
    QVERIFY(Workstation::listenOnOnePort(listeners) != 0);
    Window w(lab[0]->noticePort());
    QVERIFY(w.ok);
    // The exam numbers run from 010010 to 010021.
    for (int i = 0; i < Count; ++i)
        QVERIFY(w.login(*lab[size_t(i)], QStringLiteral("0100%1").arg(i + 10), u"考生"_s));
    // Starts true and can only fall to false, so it would also hold if the callback never ran; the
    // count in seen rules that out.
    bool disabled = true;
    int seen = 0;
    // Runs when the first workstation receives its connection, in the middle of the dispatch.
    // Start must be disabled at that moment, while reset and exit stay usable.
    lab[0]->onNoticeConnection = [&] {
        ++seen;
        disabled = disabled && !w.form->Command2->isEnabled() && w.form->Command1->isEnabled() &&
                   w.form->Command3->isEnabled();
    };
    // The dispatch has to handle events inside the click: directly afterwards, without a wait, the
    // button must be enabled again and the callback must have run once.
    w.form->Command2->click();
    QVERIFY(w.form->Command2->isEnabled());
    QCOMPARE(seen, 1);
    QVERIFY(disabled);
    // The last workstation may see its notice only after the click has returned, so this waits
    // until it has arrived and the console has closed the connection.
    QTRY_VERIFY(lab[size_t(Count - 1)]->notices().size() == 1 &&
                lab[size_t(Count - 1)]->notices()[0]->closedByConsole);
}

void TestServerWindow::keyPressesFocusedButton_data()
{
    QTest::addColumn<int>("key");
    // Qt gives the main Return key and the Enter key of the keypad different codes, so both need a
    // row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// After a reset the focus is on "开始考试": the key presses it, and the focus is still there
// once the dispatch has enabled the button again, so the same key presses it again.
void TestServerWindow::keyPressesFocusedButton()
{
    QFETCH(int, key);
    // Nothing listens on port 1 of the workstation: each notice gives an anomaly line.
    Window w(1);
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The fixture confirms the reset, which clears the window and moves the focus to Command2.
    form.Command1->click();
    QTRY_COMPARE(QApplication::focusWidget(), form.Command2);
    Workstation ws(175);
    QVERIFY(w.login(ws, u"010100"_s, u"张三"_s));
    QTest::keyClick(form.Command2, Qt::Key(key));
    QTRY_COMPARE(form.logText().count(u"\r\n"_s), 1);
    QVERIFY(form.Command2->isEnabled());
    QCOMPARE(QApplication::focusWidget(), form.Command2);
    // The one question comes from the reset, whose text differs because nobody had logged in yet.
    // Starting the exam asks nothing.
    QCOMPARE(w.questions, QStringList{u"确认要做考前准备吗？\n名单上还没有已登录的考生。"_s});

    QVERIFY(w.login(ws, u"010100"_s, u"张三"_s));
    // Sent to whatever has the focus, so the second press works only if the focus has stayed on
    // the button. An unchanged number of questions and no end show that neither reset nor exit was
    // pressed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(form.logText().count(u"\r\n"_s), 2);
    QCOMPARE(w.questions.size(), 1);
    QCOMPARE(w.ended, 0);

    // While the button is disabled the key reaches no other button.
    form.setStartEnabled(false);
    // Qt moves the focus on when the focused widget is disabled. It must not land on reset or
    // exit, where the operator's next key press would set off something else.
    QWidget *const during = QApplication::focusWidget();
    QVERIFY(during != form.Command1 && during != form.Command3);
    QTest::keyClick(&form, Qt::Key(key));
    QCOMPARE(w.questions.size(), 1);
    form.setStartEnabled(true);
    // Enabling the button has to bring the focus back to it as well.
    QCOMPARE(QApplication::focusWidget(), form.Command2);
}

void TestServerWindow::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("reset, OK") << u"Command1"_s << true;
    QTest::newRow("reset, Cancel") << u"Command1"_s << false;
    QTest::newRow("exit, OK") << u"Command3"_s << true;
    QTest::newRow("exit, Cancel") << u"Command3"_s << false;
    // A close request of the window manager asks as the exit button does.
    QTest::newRow("close request, OK") << QString() << true;
    QTest::newRow("close request, Cancel") << QString() << false;
}

void TestServerWindow::buttons()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);
    Window w;
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Workstation ws(170);
    QVERIFY(w.login(ws, u"010100"_s, u"张三"_s));
    // Gives the log some content, so that clearing it and keeping it can be told apart.
    form.Text1->setPlainText(u"记录"_s);
    w.answer = answer;
    // Even with OK the close itself is refused: the window does not close by itself, and the end
    // goes through the end handler instead.
    if (button.isEmpty())
        QVERIFY(!form.close());
    else
        form.findChild<QPushButton *>(button)->click();
    const bool reset = button == u"Command1"_s;
    // The reset names how many logins would be lost, here 1; the exit button and the close request
    // share one question.
    QCOMPARE(
        w.questions,
        QStringList{reset ? u"确认要做考前准备吗？\n名单上已登录的 1 名考生将被清空，需重新登录。"_s
                          : u"确认退出监控服务器吗？"_s});
    // Only a confirmed exit or close request ends the program, and does so once; a reset never
    // does.
    QCOMPARE(w.ended, !reset && answer ? 1 : 0);
    const bool cleared = reset && answer;
    QCOMPARE(form.List1->count(), cleared ? 0 : 1);
    // After a reset the counter is blank, not "0".
    QCOMPARE(form.Label3->text(), cleared ? QString() : u"1"_s);
    QCOMPARE(form.Text1->toPlainText(), cleared ? QString() : u"记录"_s);
    // The console stops listening only at a confirmed exit. After a reset or a Cancel it goes on
    // taking logins.
    QCOMPARE(form.console().isListening(), !(answer && !reset));
    if (cleared)
        QTRY_COMPARE(QApplication::focusWidget(), form.Command2);
}

void TestServerWindow::confirmBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter takes the default, OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is Cancel") << int(Qt::Key_Escape) << false;
}

// The real question box: title, warning icon, OK and Cancel with OK the default.
void TestServerWindow::confirmBox()
{
    QFETCH(int, key);
    QFETCH(bool, answer);
    Window w;
    QVERIFY(w.ok);
    // An empty handler brings back the real box that the fixture had replaced.
    w.form->setConfirmHandler({});
    w.form->show();
    bool seen = false;
    // confirm() blocks until the box is answered, so the checks are queued beforehand and run in
    // the event loop of the box.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // A failed check below must not leave the box waiting for ever.
        const auto closeBox = qScopeGuard([box] {
            if (box->isVisible())
                box->reject();
        });
        seen = true;
        QCOMPARE(box->windowTitle(), u"系统警示"_s);
        QCOMPARE(box->text(), u"确认要做考前准备吗？"_s);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
        // The key ends the box, so it comes after all other checks: Return takes OK, Escape takes
        // Cancel.
        QTest::keyClick(box, Qt::Key(key));
    });
    QCOMPARE(w.form->confirm(u"确认要做考前准备吗？"_s), answer);
    // Shows that the queued checks really ran; they could otherwise have been left out unnoticed.
    QVERIFY(seen);
}

// The program reads server.ini from --folder and listens on --login-port.
void TestServerWindow::programListens()
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(u"server.ini"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("01\r\n");
    ini.close();
    // The system picks a free port for the probe, which then releases it, so the number can be
    // passed to the program on its command line.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::Any, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess process;
    process.start(qEnvironmentVariable("LAB_BIN_DIR") + u"/server"_s,
                  {u"--folder"_s, dir.path(), u"--login-port"_s, QString::number(port)});
    QVERIFY(process.waitForStarted(30000));
    // The program needs time to start, so connections are tried again until one succeeds, for up
    // to 30 seconds.
    const bool listening = QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        30000);
    // Read before the kill, after which the state would say nothing. The checks follow at the end,
    // when the process has already been stopped.
    const bool stillRunning = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished(30000);
    QVERIFY(listening);
    QVERIFY(stillRunning);
}

void TestServerWindow::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // The message gives the option first and the refused value in brackets. The rows use both
    // spellings, with the value as its own argument and after an equals sign.
    QTest::newRow("port not a number") << QStringList{u"--login-port"_s, u"x"_s}
                                       << u"server: Invalid argument: --login-port (x)"_s;
    // 0 is refused on the command line, although the fixture uses it in the settings to get any
    // free port.
    QTest::newRow("port zero") << QStringList{u"--notice-port=0"_s}
                               << u"server: Invalid argument: --notice-port (0)"_s;
    // A port number has 16 bits, so 65535 is the largest; 70000 must not wrap round to 4464.
    QTest::newRow("port too large") << QStringList{u"--login-port=70000"_s}
                                    << u"server: Invalid argument: --login-port (70000)"_s;
    // Unlike an unknown option, this one is answered with the reason for the refusal.
    QTest::newRow("no batch run")
        << QStringList{u"--batch"_s}
        << u"server: Invalid argument: --batch (the console runs only as a window)"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << u"server: Invalid argument: --bogus"_s;
}

void TestServerWindow::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess process;
    // The folder is empty, so the arguments have to be refused before the missing server.ini is
    // reported; otherwise the last line would name the file.
    process.start(qEnvironmentVariable("LAB_BIN_DIR") + u"/server"_s,
                  QStringList{u"--folder"_s, dir.path()} + arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    // The platform may put notes of its own before the tool's line.
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    // last() needs a list that is not empty.
    QVERIFY(!lines.isEmpty());
    QTEST(lines.last(), "error");
}

void TestServerWindow::unreadableSettingsEndTheConsole_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // %1 stands for the temporary folder, whose path is known only when the test runs.
    QTest::newRow("missing") << false << QByteArray() << u"server: File not found: %1/server.ini"_s;
    QTest::newRow("empty") << true << QByteArray()
                           << u"server: Input past end of file: %1/server.ini"_s;
}

// On a headless platform the failure box is left out, so the program ends by itself and a
// script sees the failure on stderr.
void TestServerWindow::unreadableSettingsEndTheConsole()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // The file is created even though no bytes are written: an empty file and a missing one give
    // different errors.
    if (present) {
        QFile ini(dir.filePath(u"server.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(content), content.size());
    }
    QProcess process;
    // Without XDG_RUNTIME_DIR the toolkit would add a note of its own; the line stays alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"XDG_RUNTIME_DIR"_s);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("LAB_BIN_DIR") + u"/server"_s,
                  {u"--folder"_s, dir.path(), u"--login-port"_s, u"1"_s});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QFETCH(QString, error);
    // The whole output is compared here, not just its last line, so the failure must be reported
    // once and with nothing beside it.
    QCOMPARE(lines, QStringList{error.arg(dir.path())});
}

// A reset that fails (server.ini gone meanwhile) shows its box and leaves the window open and
// the console running: the program does not end, and a reset after the mend listens again.
void TestServerWindow::failedResetKeepsWindow()
{
    Window w;
    QVERIFY(w.ok);
    w.form->show();
    QStringList failures;
    // Collects the failures for this test, which expects one, instead of failing on it.
    lab::setFailureHandler([&](QWidget *, const QString &text) { failures.append(text); });
    const QString ini = w.dir.filePath(u"server.ini"_s);
    // Removed only after the window has loaded, so the start succeeds and the reset is the first
    // to miss the file.
    QVERIFY(QFile::remove(ini));
    w.form->Command1->click();
    // One message with the full path; the click has returned, so no wait is needed.
    QCOMPARE(failures, QStringList{u"File not found: "_s + ini});
    QVERIFY(w.form->isVisible());
    QCOMPARE(w.ended, 0);
    QVERIFY(!w.form->console().hasEnded());

    // Puts the file back with the same prefix, so that the next reset can read it.
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("01\r\n") == 4);
    file.close();
    w.form->Command1->click();
    // Still the one failure from before: the second reset added none.
    QCOMPARE(failures.size(), 1);
    QVERIFY(w.form->console().isListening());
    // Puts back the handler of initTestCase, since the handler is global and the recorder refers
    // to a local list.
    lab::setFailureHandler([](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

// Creates the QApplication that widgets need before any test builds a window.
QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
