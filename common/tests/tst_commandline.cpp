/*
 * Starts the programs of the suite as child processes and checks what a user at a terminal gets:
 * exit code, standard output and standard error. The tests go through runWithoutDisplay, which
 * strips the display variables from the environment, waits for the program to end and hands
 * everything back in a Run. The environment variable LAB_BIN_DIR must name the folder that holds
 * the programs. Which libraries a program loads is read from the dynamic loader's own trace on
 * standard error.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each name is used both as the program's file name and in the expected texts, such as the usage
// line and docs/check.md.
const QStringList Tools = {QStringLiteral("server"),     QStringLiteral("check"),
                           QStringLiteral("mailmark"),   QStringLiteral("mailprep"),
                           QStringLiteral("rosterpack"), QStringLiteral("questionpack"),
                           QStringLiteral("textseal")};

// The initial values describe a failed run. They are returned unchanged when a program does not
// start or does not end in time, so the tests' comparisons with 0 or 1 fail.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs a program of the suite as over ssh: no display of any kind. With `loadedFiles`, the
// dynamic loader's list of the files it loads goes to `err` (LD_DEBUG=files).
Run runWithoutDisplay(const QString &tool, const QStringList &args, const QString &folder,
                      bool loadedFiles = false, const QString &display = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as offscreen, often set where tests run, would let a
    // window start without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Added after the removal, so a display named by the test is the only one the program sees.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    if (loadedFiles)
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(qEnvironmentVariable("LAB_BIN_DIR") + u'/' + tool, args);
    Run run;
    // Also false when the program could not be started. After kill the second wait collects the
    // child, so the QProcess is not destroyed while it is still running.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(30000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList lines(const QString &text)
{
    // Drops the empty piece after the final newline, but blank lines in the middle as well, so
    // counts made with it are of lines with text.
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void windowStartWithoutDisplayIsOneLine_data();
    void windowStartWithoutDisplayIsOneLine();
    void windowStartOnUnreachableDisplayIsOneLine_data()
    {
        // Both display tests expect the same line for each tool, so they share one table.
        windowStartWithoutDisplayIsOneLine_data();
    }
    void windowStartOnUnreachableDisplayIsOneLine();
    void consoleOptionsAreChecked_data();
    void consoleOptionsAreChecked();
};

void TestCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("option");
    // Seven tools with three options each give 21 rows. addRow builds the row's name from a printf
    // format, which newRow does not do.
    for (const QString &tool : Tools)
        for (const char *option : {"--help", "-h", "--version"})
            QTest::addRow("%s %s", qPrintable(tool), option) << tool << QString::fromLatin1(option);
}

// Help and version come on stdout with exit 0 and load neither the window toolkit nor the
// tool's window module; the folder is left alone.
void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, tool);
    QFETCH(QString, option);
    QTemporaryDir folder;
    // The folder is both the argument and the working directory, so a file left in either place
    // shows in the check that it is empty. The last argument switches the loader's trace on.
    const Run run =
        runWithoutDisplay(tool, {option, u"--folder"_s, folder.path()}, folder.path(), true);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    if (option == u"--version") {
        QCOMPARE(run.out, u"%1 %2\n"_s.arg(tool, QStringLiteral(LAB_PROJECT_VERSION)));
    } else {
        const QStringList help = lines(run.out);
        QVERIFY(help.size() > 6);
        QVERIFY2(help.first().startsWith(u"Usage: %1 [--folder DIR]"_s.arg(tool)),
                 qPrintable(help.first()));
        QVERIFY(run.out.contains(u"  -h, --help "_s));
        QVERIFY(run.out.contains(u"  --version "_s));
        QVERIFY(run.out.contains(u"  --folder DIR "_s));
        QVERIFY(help.last().endsWith(u"docs/%1.md"_s.arg(tool)));
        // The console has no --batch; every other tool offers it.
        QCOMPARE(run.out.contains(u"  --batch "_s), tool != u"server");
    }
    // Proves that the trace was captured. Without this check an empty trace would let the two
    // checks below pass while showing nothing.
    QVERIFY(run.err.contains(u"libQt6Core"_s));
    QVERIFY(!run.err.contains(u"libQt6Gui"_s));
    QVERIFY(!run.err.contains(u"_window.so"_s));
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestCommandLine::windowStartWithoutDisplayIsOneLine_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("line");
    for (const QString &tool : Tools) {
        // The console has no batch mode, so its line ends after the word session; for check it
        // goes on with ", or use --batch".
        const QString advice = tool == u"server" ? QString() : u", or use --batch"_s;
        QTest::newRow(qPrintable(tool))
            << tool << u"%1: no display: start it in a desktop session%2\n"_s.arg(tool, advice);
    }
}

// Without a display a window start ends at once: one line on stderr, exit 1, no abort and
// no window library loaded.
void TestCommandLine::windowStartWithoutDisplayIsOneLine()
{
    QFETCH(QString, tool);
    QFETCH(QString, line);
    QTemporaryDir folder;
    const Run run = runWithoutDisplay(tool, {u"--folder"_s, folder.path()}, folder.path());
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error is compared, so any further warning from a library fails the
    // test too.
    QCOMPARE(run.err, line);
    QCOMPARE(run.out, QString());
    QVERIFY(QDir(folder.path()).isEmpty());
}

// A display that is named but not there (a stale DISPLAY over ssh): the toolkit's abort
// becomes the same one line and exit 1.
void TestCommandLine::windowStartOnUnreachableDisplayIsOneLine()
{
    QFETCH(QString, tool);
    QFETCH(QString, line);
    QTemporaryDir folder;
    // This is the socket a local X server for display 997 would listen on. If it existed, the
    // program might reach a real display and open its window.
    QVERIFY(!QFile::exists(u"/tmp/.X11-unix/X997"_s));
    const Run run =
        runWithoutDisplay(tool, {u"--folder"_s, folder.path()}, folder.path(), false, u":997"_s);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, line);
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestCommandLine::consoleOptionsAreChecked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::newRow("batch")
        << QStringList{u"--batch"_s}
        << u"server: Invalid argument: --batch (the console runs only as a window)"_s;
    // The option is named without the x that follows it, since an unknown option cannot be known
    // to take a value.
    QTest::newRow("unknown") << QStringList{u"--fodler"_s, u"x"_s}
                             << u"server: Invalid argument: --fodler"_s;
    QTest::newRow("port text") << QStringList{u"--login-port"_s, u"abc"_s}
                               << u"server: Invalid argument: --login-port (abc)"_s;
    // Covers the spelling with an equals sign. The message has the same form as for a separate
    // value: the option, then the value in brackets.
    QTest::newRow("port zero") << QStringList{u"--notice-port=0"_s}
                               << u"server: Invalid argument: --notice-port (0)"_s;
    // One more than 65535, the highest port number there is.
    QTest::newRow("port too big") << QStringList{u"--login-port"_s, u"65536"_s}
                                  << u"server: Invalid argument: --login-port (65536)"_s;
    QTest::newRow("port last") << QStringList{u"--login-port"_s}
                               << u"server: Invalid argument: --login-port"_s;
}

// The console's own options are checked before anything else, display or not.
void TestCommandLine::consoleOptionsAreChecked()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    QTemporaryDir folder;
    // The folder option is not passed here, so the working directory is the only link to the
    // temporary folder.
    const Run run = runWithoutDisplay(u"server"_s, args, folder.path());
    QCOMPARE(run.exitCode, 1);
    // Comparing with a list of one line also rules out any second message.
    QCOMPARE(lines(run.err), QStringList{line});
}

// Gives the test a core application without a GUI, so the test program itself runs without a
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
