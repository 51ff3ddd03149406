#include "QuestionPackWindow.h"
#include "RosterPackWindow.h"
#include "TestFiles.h"
#include "TestWidgets.h"
#include "TextSealWindow.h"

#include "FormUi.h"
#include "LineControl.h"
#include "ScrambleCodec.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

using labtest::ButtonState;
using labtest::runTool;
using labtest::stateOf;
using labtest::ToolRun;
using labtest::writeFile;

class TestScrambleWindows : public QObject
{
    Q_OBJECT
private slots:
    void rosterpackLayout();
    void rosterpackButtonDuringAndAfter();
    void questionpackLayoutAndButton();
    void textsealLayoutAndRun();
    void textsealShowsFolderAndState();
    void returnPressesButton_data();
    void returnPressesButton();
    void centredOnceShown_data();
    void centredOnceShown();
    void batch_data();
    void batch();
    void utf8FileMendedFromTheBox_data();
    void utf8FileMendedFromTheBox();
    void failureKeepsWindow_data();
    void failureKeepsWindow();
    void successShownInWindow_data();
    void successShownInWindow();
};

void TestScrambleWindows::rosterpackLayout()
{
    QTemporaryDir dir;
    lab::scramble::RosterPackWindow form(dir.path());
    QCOMPARE(form.objectName(), u"Form1"_s);
    QCOMPARE(form.windowTitle(), u"考生名单转换"_s);
    QCOMPARE(form.size(), lab::formSize(7335, 3555 + lab::FolderStripHeight));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.findChild<QLabel *>(u"Label1"_s), form.Label1);
    QCOMPARE(form.Label1->text(), u"将当前文件夹的ks.txt转换成ks.db文件"_s);
    QCOMPARE(form.Label1->geometry(), lab::formRect(480, 405, 6135, 480));
    QVERIFY(form.Label1->alignment() & Qt::AlignHCenter);
    QCOMPARE(form.Label1->font().pointSizeF(), 15.75);
    QCOMPARE(form.Label2->text(), u"另存为制表符间隔的ks.txt文件"_s);
    QCOMPARE(form.Label2->geometry(), lab::formRect(4095, 1320, 2970, 690));
    QCOMPARE(form.Picture1->geometry(), lab::formRect(600, 960, 2775, 1575));
    QCOMPARE(lab::scramble::samplePicture().size(), QSize(263, 85));
    QVERIFY(form.Picture1->pixmap().width() <= form.Picture1->width());
    QCOMPARE(form.findChild<QPushButton *>(u"Command1"_s), form.Command1);
    QCOMPARE(form.Command1->geometry(), lab::formRect(3120, 2640, 1425, 420));
    QCOMPARE(form.Command1->font().pointSizeF(), 9.0);
    QCOMPARE(form.Command1->text(), u"转换"_s);
    QCOMPARE(form.Line1->line(), QLine(lab::formPoint(3450, 1575), lab::formPoint(3945, 1575)));
    QCOMPARE(form.Line2->line(), QLine(lab::formPoint(3780, 1395), lab::formPoint(3945, 1590)));
    QCOMPARE(form.Line3->line(), QLine(lab::formPoint(3750, 1755), lab::formPoint(3945, 1575)));
    QCOMPARE(form.Line3->lineWidth(), 3);
    QCOMPARE(form.findChild<QWidget *>(u"Line2"_s), form.Line2);
}

void TestScrambleWindows::rosterpackButtonDuringAndAfter()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"ks.txt"_s), "010101\tA B\r\n");
    lab::scramble::RosterPackWindow form(dir.path());
    ButtonState during{};
    form.setRunProbe([&] { during = stateOf(form.Command1); });
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(during, (ButtonState{u"请等待…"_s, false}));
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"转换"_s, true}));
    QFile db(dir.filePath(u"ks.db"_s));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.size(), 11); // 12 bytes less the one space
}

void TestScrambleWindows::questionpackLayoutAndButton()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"question1.txt"_s), "q one");
    lab::scramble::QuestionPackWindow form(dir.path());
    QCOMPARE(form.windowTitle(), u"试题转换"_s);
    QCOMPARE(form.size(), lab::formSize(8505, 2895 + lab::FolderStripHeight));
    QCOMPARE(form.Label1->text(), u"将当前目录下的question1-4.txt转换成question?.sys"_s);
    QCOMPARE(form.Label1->geometry(), lab::formRect(255, 720, 7935, 375));
    QCOMPARE(form.Command1->geometry(), lab::formRect(3495, 1950, 1425, 420));
    QCOMPARE(form.Command1->font().pointSizeF(), 9.0);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"转换"_s, true}));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(QFile::exists(dir.filePath(u"question%1.sys"_s.arg(i))));
    QCOMPARE(QFileInfo(dir.filePath(u"question1.sys"_s)).size(), 5);
}

void TestScrambleWindows::textsealLayoutAndRun()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    writeFile(u"a.txt"_s, "alpha");
    writeFile(u"b.txt"_s, "beta");
    lab::scramble::TextSealWindow form;
    QCOMPARE(form.windowTitle(), u"文本文件加密转换"_s);
    QCOMPARE(form.size(), lab::formSize(3690, 2280 + lab::FolderStripHeight));
    QCOMPARE(form.Label7->text(), u"对当前文件夹中的*.txt文件进行加密转换"_s);
    QCOMPARE(form.Label7->font().pointSizeF(), 14.25);
    QCOMPARE(form.Label7->geometry(), lab::formRect(555, 240, 2580, 915));
    QCOMPARE(form.Label1->geometry(), lab::formRect(555, 1200, 2580, 345));
    QCOMPARE(form.Label1->text(), QString());
    QCOMPARE(form.Command1->geometry(), lab::formRect(1170, 1620, 1425, 420));

    // The run yields, so a queued event sees the button as it is during the run.
    ButtonState during{};
    QTimer::singleShot(0, &form, [&] { during = stateOf(form.Command1); });
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(during, (ButtonState{u"转换"_s, false}));
    QCOMPARE(stateOf(form.Command1), (ButtonState{u"转换"_s, true}));
    QCOMPARE(form.Label1->text(), u"转换了2个文件"_s);
    QFile a(u"a.txt"_s);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() != "alpha");
    QDir::setCurrent(old);
}

// The window names the folder it works in, shortened in the middle when long, and says after
// each run whether its text files are now sealed or plain.
void TestScrambleWindows::textsealShowsFolderAndState()
{
    QTemporaryDir base;
    const QString deep =
        base.filePath(u"考场一/第二批/very-long-folder-name-of-the-exam-room/txt"_s);
    QVERIFY(QDir().mkpath(deep));
    const QString old = QDir::currentPath();
    QDir::setCurrent(deep);
    writeFile(u"ks.txt"_s, "010001\t\xD5\xC5\xCE\xB0\r\n");
    writeFile(u"b.txt"_s, "beta\r\n");
    lab::scramble::TextSealWindow form;
    // The folder line and its button share a strip below the form.
    const QRect strip = lab::formRect(135, 2280, 3420, lab::FolderStripHeight - 60);
    QCOMPARE(form.FolderLabel->geometry().topLeft(), strip.topLeft());
    QCOMPARE(form.folderBar->button->geometry().right(), strip.right());
    QVERIFY(form.FolderLabel->geometry().right() < form.folderBar->button->geometry().left());
    QCOMPARE(form.StateLabel->geometry(), lab::formRect(135, 2055, 3420, 225));
    QCOMPARE(form.FolderLabel->toolTip(), deep);
    const QString shown = form.FolderLabel->text();
    QVERIFY2(shown.startsWith(u"文件夹：/"_s) && shown.endsWith(u"/txt"_s), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(QFontMetrics(form.FolderLabel->font()).horizontalAdvance(shown) <=
            form.FolderLabel->width());
    QCOMPARE(form.StateLabel->text(), u"状态：明文（2个文件）"_s);

    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(form.Label1->text(), u"转换了2个文件（加密）"_s);
    QCOMPARE(form.StateLabel->text(), u"状态：已加密（2个文件）"_s);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(form.StateLabel->text(), u"状态：明文（2个文件）"_s);
    QCOMPARE(labtest::readAll(u"b.txt"_s), QByteArray("beta\r\n"));
    // The window's own geometry stays as it was.
    QCOMPARE(form.size(), lab::formSize(3690, 2280 + lab::FolderStripHeight));
    QDir::setCurrent(old);
}

void TestScrambleWindows::returnPressesButton_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("key");
    for (const char *tool : {"rosterpack", "questionpack", "textseal"}) {
        QTest::addRow("%s return", tool) << QString::fromLatin1(tool) << int(Qt::Key_Return);
        QTest::addRow("%s enter", tool) << QString::fromLatin1(tool) << int(Qt::Key_Enter);
    }
}

// Return or Enter on the button that has the focus clicks it, as Space does.
void TestScrambleWindows::returnPressesButton()
{
    QFETCH(QString, tool);
    QFETCH(int, key);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    writeFile(u"ks.txt"_s, "010101\tA\r\n");
    writeFile(u"question1.txt"_s, "q one");
    std::unique_ptr<QWidget> form;
    QPushButton *button = nullptr;
    if (tool == u"rosterpack"_s) {
        auto *f = new lab::scramble::RosterPackWindow(dir.path());
        button = f->Command1;
        form.reset(f);
    } else if (tool == u"questionpack"_s) {
        auto *f = new lab::scramble::QuestionPackWindow(dir.path());
        button = f->Command1;
        form.reset(f);
    } else {
        auto *f = new lab::scramble::TextSealWindow;
        button = f->Command1;
        form.reset(f);
    }
    QTest::keyClick(button, Qt::Key(key));
    QDir::setCurrent(old);
    if (tool == u"rosterpack"_s)
        QVERIFY(QFile::exists(dir.filePath(u"ks.db"_s)));
    else if (tool == u"questionpack"_s)
        QVERIFY(QFile::exists(dir.filePath(u"question1.sys"_s)));
    else
        QCOMPARE(form->findChild<QLabel *>(u"Label1"_s)->text(),
                 u"转换了2个文件（加密1个，1个无法判断）"_s);
}

void TestScrambleWindows::centredOnceShown_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("questionpack") << u"questionpack"_s;
    QTest::newRow("textseal") << u"textseal"_s;
}

// Centred on the screen with frame and title bar counted, which are known once it is shown.
void TestScrambleWindows::centredOnceShown()
{
    QFETCH(QString, tool);
    QTemporaryDir dir;
    std::unique_ptr<QWidget> form;
    if (tool == u"questionpack"_s)
        form = std::make_unique<lab::scramble::QuestionPackWindow>(dir.path());
    else
        form = std::make_unique<lab::scramble::TextSealWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QPoint offset =
        form->frameGeometry().center() - form->screen()->availableGeometry().center();
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

void TestScrambleWindows::batch_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("textseal seals the --folder")
        << u"textseal"_s << u"x.txt"_s << 10 << 0 << u"转换了1个文件\n"_s << QString();
    QTest::newRow("rosterpack overflow names ks.txt")
        << u"rosterpack"_s << u"ks.txt"_s << 40000 << 1 << QString()
        << u"rosterpack: Overflow: %1/ks.txt"_s;
    QTest::newRow("questionpack at 32767 bytes")
        << u"questionpack"_s << u"question1.txt"_s << 32767 << 1 << QString()
        << u"questionpack: Overflow: %1/question1.txt"_s;
    QTest::newRow("questionpack normal end")
        << u"questionpack"_s << u"question1.txt"_s << 30 << 0
        << u"已写出question1.sys、question2.sys、question3.sys、question4.sys：%1\n"
           u"其中question2.sys、question3.sys、question4.sys为空（question2.txt、question3.txt、"
           u"question4.txt没有内容）\n"_s
        << QString();
}

void TestScrambleWindows::batch()
{
    QFETCH(QString, tool);
    QFETCH(QString, file);
    QFETCH(int, size);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    writeFile(dir.filePath(file), QByteArray(size, 'q'));
    const ToolRun run = runTool(tool, {u"--batch"_s, u"--folder"_s, dir.path()});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out.contains(u"%1"_s) ? out.arg(dir.path()) : out);
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.startsWith(err.arg(dir.path())), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), exitCode);
}

// A roster or question file saved as UTF-8: the press stops with a box that offers the mend;
// taken, the file becomes GBK (the original kept as .utf8) and the press runs again.
void TestScrambleWindows::utf8FileMendedFromTheBox_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("made");
    QTest::newRow("rosterpack") << u"rosterpack"_s << u"ks.txt"_s << u"ks.db"_s;
    QTest::newRow("questionpack") << u"questionpack"_s << u"question3.txt"_s << u"question3.sys"_s;
}

void TestScrambleWindows::utf8FileMendedFromTheBox()
{
    QFETCH(QString, tool);
    QFETCH(QString, file);
    QFETCH(QString, made);
    QTemporaryDir dir;
    const QByteArray utf8("010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n");
    writeFile(dir.filePath(file), utf8);
    std::unique_ptr<QWidget> form;
    QPushButton *button = nullptr;
    if (tool == u"rosterpack"_s) {
        auto *w = new lab::scramble::RosterPackWindow(dir.path());
        button = w->Command1;
        form.reset(w);
    } else {
        auto *w = new lab::scramble::QuestionPackWindow(dir.path());
        button = w->Command1;
        form.reset(w);
    }
    QStringList titles;
    lab::setBoxHandler([&](QMessageBox &box) {
        titles.append(box.windowTitle());
        box.findChild<QAbstractButton *>(u"MendButton"_s)->click();
    });
    QCoreApplication::setApplicationName(tool);
    QTest::mouseClick(button, Qt::LeftButton);
    lab::setBoxHandler({});
    QCOMPARE(titles, QStringList{form->windowTitle()});
    QCOMPARE(labtest::readAll(dir.filePath(file)), QByteArray("010001\t\xD5\xC5\xCE\xB0\r\n"));
    QCOMPARE(labtest::readAll(dir.filePath(file + u".utf8"_s)), utf8);
    QVERIFY(QFile::exists(dir.filePath(made)));
    QCOMPARE(stateOf(button), (ButtonState{u"转换"_s, true}));
}

// The mistakes of each tool: the press stops with the tool's line, the window stays as before
// the press; once the file is mended, the next press succeeds.
void TestScrambleWindows::failureKeepsWindow_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mistake");
    QTest::addColumn<QString>("line"); // the start of the stderr text, after the folder
    QTest::newRow("rosterpack, no ks.txt")
        << u"rosterpack"_s << u"missing"_s << u"File not found: %1/ks.txt"_s;
    QTest::newRow("rosterpack, ks.txt too long")
        << u"rosterpack"_s << u"long"_s << u"Overflow: %1/ks.txt"_s;
    QTest::newRow("questionpack, question1.txt too long")
        << u"questionpack"_s << u"long"_s << u"Overflow: %1/question1.txt"_s;
    QTest::newRow("textseal, a read-only file")
        << u"textseal"_s << u"read-only"_s << u"Path/File access error: a.txt (read-only)"_s;
}

void TestScrambleWindows::failureKeepsWindow()
{
    QFETCH(QString, tool);
    QFETCH(QString, mistake);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString file = dir.filePath(tool == u"rosterpack"_s     ? u"ks.txt"_s
                                      : tool == u"questionpack"_s ? u"question1.txt"_s
                                                                  : u"a.txt"_s);
    if (mistake == u"long"_s)
        writeFile(file, QByteArray(40000, 'q'));
    if (mistake == u"read-only"_s) {
        writeFile(file, "alpha\r\n");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser));
    }
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    std::unique_ptr<QWidget> form;
    QPushButton *button = nullptr;
    if (tool == u"rosterpack"_s) {
        auto *w = new lab::scramble::RosterPackWindow(dir.path());
        button = w->Command1;
        form.reset(w);
    } else if (tool == u"questionpack"_s) {
        auto *w = new lab::scramble::QuestionPackWindow(dir.path());
        button = w->Command1;
        form.reset(w);
    } else {
        auto *w = new lab::scramble::TextSealWindow;
        button = w->Command1;
        form.reset(w);
    }
    form->show();
    QStringList failures;
    lab::setFailureHandler([&](QWidget *, const QString &text) { failures.append(text); });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].startsWith(line.arg(dir.path())), qPrintable(failures[0]));
    QVERIFY(form->isVisible());
    QCOMPARE(stateOf(button), (ButtonState{u"转换"_s, true}));

    // Mended: a file of the right size, writable.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser) ||
            !QFile::exists(file));
    writeFile(file, "010101\tA\r\n");
    QTest::mouseClick(button, Qt::LeftButton);
    lab::setFailureHandler({});
    QDir::setCurrent(old);
    QCOMPARE(failures.size(), 1);
    if (tool == u"rosterpack"_s)
        QVERIFY(QFile::exists(dir.filePath(u"ks.db"_s)));
    else if (tool == u"questionpack"_s)
        QCOMPARE(QFileInfo(dir.filePath(u"question1.sys"_s)).size(), 10);
    else
        QVERIFY(labtest::readAll(file) != QByteArray("010101\tA\r\n"));
}

void TestScrambleWindows::successShownInWindow_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("rosterpack") << u"rosterpack"_s;
    QTest::newRow("questionpack") << u"questionpack"_s;
    QTest::newRow("textseal") << u"textseal"_s;
}

// After a press the window shows what the run did, the lines a --batch run prints, each on the
// label's width; a press that fails clears them, so an old success is not taken for this one.
void TestScrambleWindows::successShownInWindow()
{
    QFETCH(QString, tool);
    QTemporaryDir dir;
    writeFile(dir.filePath(u"ks.txt"_s), "010101\tA\r\n010102 B\r\n");
    writeFile(dir.filePath(u"question1.txt"_s), "q one\r\n");
    writeFile(dir.filePath(u"a.txt"_s), "010101\t\xd5\xc5\r\n");
    const ToolRun run = runTool(tool, {u"--batch"_s, u"--folder"_s, dir.path()});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.outLines();
    QVERIFY(!lines.isEmpty());

    QString failures;
    lab::setFailureHandler([&](QWidget *, const QString &text) { failures += text; });
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    if (tool == u"textseal"_s) {
        // The batch run sealed the files: the window restores them, and says so on its
        // result line, which keeps its geometry and fits its width.
        lab::scramble::TextSealWindow form;
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(form.Label1->text(), u"转换了3个文件（还原）"_s);
        QCOMPARE(lines, QStringList{u"转换了3个文件（加密）"_s});
        QCOMPARE(form.Label1->geometry(), lab::formRect(555, 1200, 2580, 345));
        QVERIFY(QFontMetrics(form.Label1->font()).horizontalAdvance(form.Label1->text()) <=
                form.Label1->width());
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(form.Label1->text(), u"转换了3个文件（加密）"_s);
    } else {
        std::unique_ptr<QWidget> form;
        QPushButton *button = nullptr;
        QLabel *result = nullptr;
        if (tool == u"rosterpack"_s) {
            auto *f = new lab::scramble::RosterPackWindow(dir.path());
            button = f->Command1;
            result = f->ResultLabel;
            form.reset(f);
        } else {
            auto *f = new lab::scramble::QuestionPackWindow(dir.path());
            button = f->Command1;
            result = f->ResultLabel;
            form.reset(f);
        }
        QCOMPARE(result->text(), QString());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(failures, QString());
        QCOMPARE(result->toolTip(), lines.join(QLatin1Char('\n')));
        const QStringList shown = result->text().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines.size());
        const QFontMetrics metrics(result->font());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QVERIFY2(shown[i] == lines[i] || shown[i].contains(QChar(0x2026)),
                     qPrintable(shown[i]));
            QVERIFY(metrics.horizontalAdvance(shown[i]) <= result->width());
        }
        QVERIFY(shown.size() * metrics.lineSpacing() <= result->height());
        QVERIFY(result->geometry().bottom() < form->height());
        // A press that fails (the source has become too big) leaves no old success shown.
        const QString source = tool == u"rosterpack"_s ? u"ks.txt"_s : u"question1.txt"_s;
        writeFile(dir.filePath(source), QByteArray(40000, 'x'));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(failures.contains(u"Overflow"_s));
        QCOMPARE(result->text(), QString());
    }
    QDir::setCurrent(old);
    lab::setFailureHandler({});
}

QTEST_MAIN(TestScrambleWindows)
#include "tst_scramblewindows.moc"
