#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString binary(const QString &tool)
{
    return qEnvironmentVariable("LAB_BIN_DIR") + u'/' + tool;
}

// The shared libraries a running process has mapped, from /proc.
QString mappedFiles(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

} // namespace

class TestToolMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void windowRunLoadsTheModule();
    void batchRunLoadsNoWindowLibrary();
    void missingModuleIsNamed();
    void unknownArgumentsAreRefused();
};

void TestToolMain::initTestCase_data()
{
    QTest::addColumn<QString>("tool");
    for (const char *tool :
         {"check", "mailmark", "mailprep", "rosterpack", "questionpack", "textseal"})
        QTest::newRow(tool) << QString::fromLatin1(tool);
}

// Started without --batch, the program keeps running with its window up, the widgets library
// and its module mapped.
void TestToolMain::windowRunLoadsTheModule()
{
    QFETCH_GLOBAL(QString, tool);
    QTemporaryDir dir;
    QProcess process;
    process.start(binary(tool), {u"--folder"_s, dir.path()});
    QVERIFY(process.waitForStarted(30000));
    const bool loaded = QTest::qWaitFor(
        [&] {
            const QString maps = mappedFiles(process.processId());
            return maps.contains(u"lib%1_window.so"_s.arg(tool)) &&
                   maps.contains(u"libQt6Widgets"_s);
        },
        30000);
    const bool running = process.state() == QProcess::Running;
    const QString err = QString::fromUtf8(process.readAllStandardError());
    process.kill();
    process.waitForFinished(30000);
    QVERIFY2(loaded, qPrintable(err));
    QVERIFY2(running, qPrintable(err));
}

// A scripted run never loads the window libraries (the dynamic loader lists every file it
// loads); it runs its job and ends.
void TestToolMain::batchRunLoadsNoWindowLibrary()
{
    QFETCH_GLOBAL(QString, tool);
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LD_DEBUG"_s, u"files"_s);
    process.setProcessEnvironment(env);
    process.start(binary(tool), {u"--batch"_s, u"--folder"_s, dir.path()});
    QVERIFY(process.waitForFinished(30000));
    const QString loaded = QString::fromUtf8(process.readAllStandardError());
    QVERIFY(loaded.contains(u"libQt6Core"_s));
    QVERIFY(!loaded.contains(u"libQt6Widgets"_s));
    QVERIFY(!loaded.contains(u"libQt6Gui"_s));
    QVERIFY(!loaded.contains(u"_window.so"_s));
}

// A program copied away from its window module says which file it misses.
void TestToolMain::missingModuleIsNamed()
{
    QFETCH_GLOBAL(QString, tool);
    QTemporaryDir dir;
    const QString copy = dir.filePath(tool);
    QVERIFY(QFile::copy(binary(tool), copy));
    QProcess process;
    process.start(copy, {u"--folder"_s, dir.path()});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(),
             u"%1: File not found: %2/lib%1_window.so (the window of %1)"_s.arg(tool, dir.path()));
}

// A mistyped option or a --folder without its folder stops the tool before it touches any
// folder: it would otherwise work on the folder of the executable.
void TestToolMain::unknownArgumentsAreRefused()
{
    QFETCH_GLOBAL(QString, tool);
    QTemporaryDir dir;
    QTemporaryDir current;
    const QList<std::pair<QStringList, QString>> runs = {
        {{u"--batch"_s, u"--fodler"_s, dir.path()}, u"--fodler"_s},
        {{u"--batch"_s, u"--folder"_s}, u"--folder"_s},
    };
    for (const auto &[arguments, refused] : runs) {
        QProcess process;
        process.setWorkingDirectory(current.path());
        process.start(binary(tool), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(),
                 u"%1: Invalid argument: %2 (options: --folder DIR, --batch)"_s.arg(tool, refused));
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(QDir(current.path()).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestToolMain)
#include "tst_toolmain.moc"
