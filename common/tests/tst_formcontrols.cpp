#include "FolderBar.h"
#include "FormUi.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace lab;

// The controls every window makes the same way, and its placement at the first show.
class TestFormControls : public QObject
{
    Q_OBJECT
private slots:
    void label_data();
    void label();
    void button_data();
    void button();
    void buttonOfItsOwnClass();
    void firstShowOnly();
    void centredOnFirstShow();
    void folderChosenIsShownAndRemembered();
    void startFolder_data();
    void startFolder();
};

// A label shows its caption from the top left corner, in the size given or the window's font.
void TestFormControls::label_data()
{
    QTest::addColumn<bool>("ownSize");
    QTest::addColumn<qreal>("points");
    QTest::newRow("window's font") << false << 15.75;
    QTest::newRow("own size") << true << 10.5;
}

void TestFormControls::label()
{
    QFETCH(bool, ownSize);
    QFETCH(qreal, points);
    QWidget window;
    window.setFont(songFont(15.75));
    const QRect rect = formRect(420, 330, 4305, 285);
    QLabel *label = ownSize ? makeLabel(&window, "Label3", QStringLiteral("考号"), rect, points)
                            : makeLabel(&window, "Label3", QStringLiteral("考号"), rect);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Label3")), label);
    QCOMPARE(label->text(), QStringLiteral("考号"));
    QCOMPARE(label->geometry(), rect);
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->testAttribute(Qt::WA_SetFont), ownSize);
}

// Every way of pressing a command button runs its click once: the mouse, Space, and Return or
// Enter on the button that has the focus.
void TestFormControls::button_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("mouse") << 0;
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestFormControls::button()
{
    QFETCH(int, key);
    QWidget window;
    window.setFont(songFont(15.75));
    int clicks = 0;
    const QRect rect = formRect(3495, 1950, 1425, 420);
    QPushButton *button =
        makeButton(&window, "Command1", QStringLiteral("转换"), rect, [&clicks] { ++clicks; });
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("Command1")), button);
    QCOMPARE(button->text(), QStringLiteral("转换"));
    QCOMPARE(button->geometry(), rect);
    // The buttons' own 9 points, not the window's larger font.
    QCOMPARE(button->font().pointSizeF(), 9.0);
    if (key == 0)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(clicks, 1);
}

// A button of a class of the window's own is set up as any other and keeps its class.
void TestFormControls::buttonOfItsOwnClass()
{
    class TallButton : public QPushButton
    {
    public:
        using QPushButton::QPushButton;
    };
    QWidget window;
    int clicks = 0;
    auto *tall = new TallButton(QStringLiteral("开始考试"), &window);
    const QRect rect = formRect(3885, 3810, 405, 1200);
    QPushButton *button = setUpButton(tall, "Command2", rect, [&clicks] { ++clicks; });
    QCOMPARE(button, tall);
    QCOMPARE(button->objectName(), QStringLiteral("Command2"));
    QCOMPARE(button->geometry(), rect);
    QCOMPARE(button->font().pointSizeF(), 9.0);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicks, 1);
}

// The handler runs at the first show only, and the window is shown all the same.
void TestFormControls::firstShowOnly()
{
    QWidget window;
    int runs = 0;
    onFirstShow(&window, [&runs] { ++runs; });
    QCOMPARE(runs, 0);
    window.show();
    QVERIFY(window.isVisible());
    QCOMPARE(runs, 1);
    window.hide();
    window.show();
    QVERIFY(window.isVisible());
    QCOMPARE(runs, 1);
}

// Centred with its frame as it is first shown; moved, hidden and shown again, it stays where
// it was put.
void TestFormControls::centredOnFirstShow()
{
    QWidget window;
    window.resize(300, 200);
    centreOnFirstShow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QCOMPARE(window.frameGeometry().topLeft(),
             centeredPosition(window.frameGeometry().size(), area));
    const QPoint moved = area.topLeft() + QPoint(10, 20);
    window.move(moved);
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.pos(), moved);
}

// The folder line: the folder shortened in the middle, whole in the tooltip; a folder chosen
// is shown, handed to the window and remembered for the tool; a chooser left without a choice
// changes nothing.
void TestFormControls::folderChosenIsShownAndRemembered()
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir base;
    const QString first = base.filePath(QStringLiteral("考场一/a-rather-long-folder-name/exam"));
    const QString second = base.filePath(QStringLiteral("second"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    lab::rememberFolder(QStringLiteral("formcontrols"), QString());
    QWidget window;
    window.resize(400, 100);
    lab::FolderBar bar(&window, QStringLiteral("formcontrols"), first, QRect(135, 15, 3420, 225));
    QCOMPARE(bar.label->toolTip(), first);
    QVERIFY(bar.label->text().startsWith(QStringLiteral("文件夹：")));
    QVERIFY(bar.label->text().contains(QChar(0x2026)));
    QVERIFY(QFontMetrics(bar.label->font()).horizontalAdvance(bar.label->text()) <=
            bar.label->width());
    QCOMPARE(bar.button->text(), QStringLiteral("更改…"));
    QVERIFY(bar.label->geometry().right() < bar.button->geometry().left());

    QStringList changed;
    bar.setChangedHandler([&](const QString &folder) { changed.append(folder); });
    QString offered;
    bar.setChooser([&](const QString &current) {
        offered = current;
        return QString();
    });
    bar.button->click();
    QCOMPARE(offered, first);
    QCOMPARE(bar.folder(), first);
    QVERIFY(changed.isEmpty());
    QCOMPARE(lab::rememberedFolder(QStringLiteral("formcontrols")), QString());

    bar.setChooser([&](const QString &) { return second; });
    bar.button->click();
    QCOMPARE(bar.folder(), second);
    QCOMPARE(bar.label->toolTip(), second);
    QCOMPARE(changed, QStringList{second});
    QCOMPARE(lab::rememberedFolder(QStringLiteral("formcontrols")), second);

    // None chosen: the line says so, and a run first asks; left without a choice, nothing runs.
    bar.setFolder(QString(), false);
    QCOMPARE(bar.label->text(), QStringLiteral("文件夹：未选择（请按“更改…”）"));
    bar.setChooser([&](const QString &from) {
        offered = from;
        return QString();
    });
    QVERIFY(!bar.ensureChosen());
    QCOMPARE(offered, QDir::homePath());
    bar.setChooser([&](const QString &) { return first; });
    QVERIFY(bar.ensureChosen());
    QCOMPARE(bar.folder(), first);
    int asked = 0;
    bar.setChooser([&](const QString &) {
        ++asked;
        return second;
    });
    QVERIFY(bar.ensureChosen());
    QCOMPARE(asked, 0);
}

// The folder a window starts on: --folder wins; else the remembered one while it exists;
// else the program's folder where it is one to work in; else none, and the window asks.
void TestFormControls::startFolder_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("remembered"); // "gone": a folder that no longer exists
    QTest::addColumn<QString>("program");    // "home": the home folder; "gone": none there
    QTest::addColumn<QString>("expected");   // "given", "remembered", "program" or none
    QTest::newRow("--folder") << true << QStringLiteral("there") << QStringLiteral("program")
                              << QStringLiteral("given");
    QTest::newRow("--folder, the home folder")
        << true << QString() << QStringLiteral("home") << QStringLiteral("given");
    QTest::newRow("remembered") << false << QStringLiteral("there") << QStringLiteral("home")
                                << QStringLiteral("remembered");
    QTest::newRow("remembered, gone") << false << QStringLiteral("gone")
                                      << QStringLiteral("program") << QStringLiteral("program");
    QTest::newRow("nothing remembered")
        << false << QString() << QStringLiteral("program") << QStringLiteral("program");
    QTest::newRow("from the menu: the home folder")
        << false << QString() << QStringLiteral("home") << QString();
    QTest::newRow("no program folder")
        << false << QStringLiteral("gone") << QStringLiteral("gone") << QString();
}

void TestFormControls::startFolder()
{
    QFETCH(bool, given);
    QFETCH(QString, remembered);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir base;
    const QString there = base.filePath(QStringLiteral("there"));
    QVERIFY(QDir().mkpath(there));
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("program"))));
    lab::rememberFolder(QStringLiteral("formcontrols"),
                        remembered.isEmpty() ? QString() : base.filePath(remembered));
    lab::ToolOptions options;
    options.folder = program == QStringLiteral("home") ? QDir::homePath() : base.filePath(program);
    options.folderGiven = given;
    const QString start = lab::startFolder(QStringLiteral("formcontrols"), options);
    const QString wanted = expected == QStringLiteral("remembered") ? there
                           : expected.isEmpty()                     ? QString()
                                                                    : options.folder;
    QCOMPARE(start, wanted);
}

QTEST_MAIN(TestFormControls)
#include "tst_formcontrols.moc"
