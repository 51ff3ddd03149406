// The web page in the console's window and program: "手机查看" and the address on the bottom
// row only where the page is on, the box with the address, its key and QR code, the tab
// order, a bad setting, and the program serving the page with --web-port.
#include "AnsiText.h"
#include "ConsoleWindow.h"
#include "FormUi.h"
#include "WebService.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.serverPort();
}

struct Window
{
    explicit Window(const QByteArray &webIni = {}, std::optional<quint16> option = std::nullopt)
    {
        ok = writeFile(dir.filePath(u"server.ini"_s), "01\r\n");
        if (!webIni.isEmpty())
            ok = ok && writeFile(dir.filePath(u"web.ini"_s), webIni);
        lab::server::ConsoleSettings settings;
        settings.folder = dir.path();
        settings.loginPort = 0;
        form = std::make_unique<lab::server::ConsoleWindow>(settings);
        form->setEndHandler([] {});
        form->enableWeb(dir.path(), option);
        form->load();
    }
    QString log() const
    {
        QFile file(dir.filePath(u"server.log"_s));
        return file.open(QIODevice::ReadOnly) ? lab::fromAnsi(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    bool ok = false;
    std::unique_ptr<lab::server::ConsoleWindow> form;
};

} // namespace

class TestWebWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void offByDefault();
    void addressAndCode();
    void tabOrder();
    void badSetting();
    void programServesPage();
    void badPortOption();
};

void TestWebWindow::initTestCase()
{
    lab::setFailureHandler([](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

void TestWebWindow::offByDefault()
{
    Window w;
    QVERIFY(w.ok);
    QCOMPARE(w.form->WebButton, nullptr);
    QCOMPARE(w.form->WebLabel, nullptr);
    QCOMPARE(w.form->webService(), nullptr);
    QCOMPARE(w.form->findChild<QWidget *>(u"WebButton"_s), nullptr);
    QVERIFY(!w.log().contains(u"网页"_s));
}

// web.ini turns the page on: the button under the three, the address on the bottom row
// (whole in its box), and the box with the address, its key and the QR code.
void TestWebWindow::addressAndCode()
{
    const quint16 port = freePort();
    QVERIFY(port != 0);
    Window w("WebPort=" + QByteArray::number(port) + "\r\n");
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    QVERIFY(form.webService() && form.webService()->isRunning());
    QCOMPARE(form.webService()->port(), port);
    QVERIFY(form.WebButton);
    QCOMPARE(form.WebButton->parentWidget(), form.Picture1);
    QCOMPARE(form.WebButton->text(), u"手机查看"_s);
    QCOMPARE(form.WebButton->geometry(), lab::formRect(3885, 7830, 405, 1200));
    const QString address = form.webService()->address();
    QCOMPARE(form.WebLabel->text(), u"手机 "_s + address.mid(7).chopped(1));
    QCOMPARE(form.WebLabel->toolTip(), address);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int end = form.WebLabel->fontMetrics().tightBoundingRect(form.WebLabel->text()).right();
    QVERIFY(end < form.WebLabel->width());
    QVERIFY(form.rect().contains(
        QRect(form.WebButton->mapTo(&form, QPoint(0, 0)), form.WebButton->size())));

    form.WebButton->click();
    QVERIFY(form.WebBox);
    QVERIFY(QTest::qWaitForWindowExposed(form.WebBox));
    const auto *text = form.WebBox->findChild<QLabel *>(u"WebAddress"_s);
    QVERIFY(text);
    QCOMPARE(text->text(), form.webService()->addressWithKey());
    QVERIFY(text->text().endsWith(QString::fromLatin1(form.webService()->key())));
    const auto *code = form.WebBox->findChild<QLabel *>(u"WebCode"_s);
    QVERIFY(code);
    QVERIFY(code->pixmap().width() >= (21 + 8) * 5);
    // A second press brings the same box forward.
    QWidget *box = form.WebBox;
    form.WebButton->click();
    QCOMPARE(form.WebBox, box);
    box->close();
    QTRY_COMPARE(form.WebBox, nullptr);
    QVERIFY(w.log().contains(u"网页查看已开启"_s));
}

void TestWebWindow::tabOrder()
{
    Window w({}, quint16(0));
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(QApplication::focusWidget(), form.List1);
    const QList<QWidget *> order{form.Picture1,          form.Text1,    form.Command1,
                                 form.Command2,          form.Command3, form.WebButton,
                                 form.folderBar->button, form.List1};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

// A WebPort= that is no port: the page stays off, the window and server.log say why.
void TestWebWindow::badSetting()
{
    Window w("WebPort=eighty\r\n");
    QVERIFY(w.ok);
    lab::server::ConsoleWindow &form = *w.form;
    QCOMPARE(form.webService(), nullptr);
    QVERIFY(form.WebLabel);
    QCOMPARE(form.WebLabel->text(), u"手机查看未开启"_s);
    QVERIFY(form.WebLabel->toolTip().contains(u"web.ini"_s));
    QVERIFY(form.WebLabel->toolTip().contains(u"WebPort=eighty"_s));
    QVERIFY(w.log().contains(u"网页查看未开启"_s));
    form.WebButton->click();
    const auto *text = form.WebBox->findChild<QLabel *>(u"WebAddress"_s);
    QVERIFY(text && text->text().contains(u"WebPort=eighty"_s));
    QCOMPARE(form.WebBox->findChild<QLabel *>(u"WebCode"_s), nullptr);
    // The console itself runs on.
    QVERIFY(form.console().isListening());
}

// The program with --web-port: the page answers on that port, and only with the key.
void TestWebWindow::programServesPage()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(u"server.ini"_s), "01\r\n"));
    QByteArray answer;
    QByteArray errors;
    bool answered = false;
    // A free port may be taken by another test's connections before the program binds it: then
    // the program ends at its start (the login port) or says in server.log that the page is off
    // (the web port), and it is started again on other ports.
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        const quint16 loginPort = freePort();
        const quint16 webPort = freePort();
        QVERIFY(loginPort && webPort && loginPort != webPort);
        QProcess process;
        process.start(qEnvironmentVariable("LAB_BIN_DIR") + u"/server"_s,
                      {u"--folder"_s, dir.path(), u"--login-port"_s, QString::number(loginPort),
                       u"--web-port"_s, QString::number(webPort)});
        QVERIFY(process.waitForStarted(30000));
        answered = QTest::qWaitFor(
                       [&] {
                           if (process.state() == QProcess::NotRunning)
                               return true; // ended at its start
                           QTcpSocket socket;
                           socket.connectToHost(QHostAddress::LocalHost, webPort);
                           if (!socket.waitForConnected(200))
                               return false;
                           socket.write("GET /state HTTP/1.1\r\nHost: x\r\n\r\n");
                           while (socket.waitForReadyRead(1000) && !answer.contains("\r\n\r\n"))
                               answer += socket.readAll();
                           answer += socket.readAll();
                           return !answer.isEmpty();
                       },
                       30000) &&
                   !answer.isEmpty();
        process.kill();
        process.waitForFinished(30000);
        errors += process.readAllStandardError();
    }
    QVERIFY2(answered, errors.constData());
    QVERIFY2(answer.startsWith("HTTP/1.1 403"), answer.constData());
}

void TestWebWindow::badPortOption()
{
    QTemporaryDir dir;
    QProcess process;
    process.start(qEnvironmentVariable("LAB_BIN_DIR") + u"/server"_s,
                  {u"--folder"_s, dir.path(), u"--web-port"_s, u"x"_s});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), u"server: Invalid argument: --web-port (x)"_s);
}

QTEST_MAIN(TestWebWindow)
#include "tst_webwindow.moc"
