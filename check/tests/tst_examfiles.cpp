#include "Grading.h"
#include "GradingFixture.h"
#include "PaperGrade.h"

#include "FileSystem.h"
#include "ScrambleCodec.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

QString sheetOf(const QString &app)
{
    return joinPath(app, QStringLiteral("check.xls"));
}

// The small exam with examinee A alone: the keys, result/010001张伟/.
QString writeExam(const QString &app, bool inPaperFolder = true)
{
    writeSmallKeys(app);
    sample::Examinee a = examineeA();
    a.inPaperFolder = inPaperFolder;
    sample::writeExaminee(app, a, Key);
    return joinPath(app, QStringLiteral("result/") + examineeA().folderName());
}

const QByteArray &rowA()
{
    static const QByteArray row =
        sheetBytes(sheetHeader() + expectedRows().value(QStringLiteral("010001张伟")));
    return row;
}

// Grades `app` and returns the failure's kind (NoFailure if none) and item.
int grade(const QString &app, QString *item = nullptr)
{
    return failureOf([&] { RunGrading(app, makeGradeTables()); }, item);
}

// Rewrites a text file with its CR LF line ends as bare LF, unscrambled first when `key`.
void toLf(const QString &path, bool scrambled)
{
    QByteArray bytes = labtest::readAll(path);
    if (scrambled)
        for (char &c : bytes)
            c = char(ScrambleByte(quint8(c), Key));
    bytes.replace("\r\n", "\n");
    if (scrambled)
        for (char &c : bytes)
            c = char(ScrambleByte(quint8(c), Key));
    labtest::writeFile(path, bytes);
}

// Renames the last part of `path` to `name`, given as bytes.
void renameTo(const QString &path, const QByteArray &name)
{
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    QVERIFY2(::rename(native(path).constData(), (native(folder) + name).constData()) == 0,
             std::strerror(errno));
}

} // namespace

class TestExamFiles : public QObject
{
    Q_OBJECT
private slots:
    void gbkFolderNames_data();
    void gbkFolderNames();
    void lineEnds_data();
    void lineEnds();
    void letterCase_data();
    void letterCase();
    void links_data();
    void links();
    void unlistableFolders_data();
    void unlistableFolders();
    void pipeAsSheet();
};

void TestExamFiles::gbkFolderNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("sheet");
    // The cells hold exactly the bytes of the name: it is GBK, and so is the sheet.
    QTest::newRow("GBK name") << QByteArray("010001\xd5\xc5\xce\xb0") << rowA();
    QTest::newRow("UTF-8 name") << QByteArray("010001张伟") << rowA();
    // Six characters in eight bytes: too short for an answer folder.
    QTest::newRow("GBK name of six characters")
        << QByteArray("0100\xd5\xc5\xce\xb0") << sheetBytes(sheetHeader());
}

void TestExamFiles::gbkFolderNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, sheet);
    QTemporaryDir dir;
    const QString folder = writeExam(dir.path());
    renameTo(folder, name);
    QString item;
    QCOMPARE(grade(dir.path(), &item), NoFailure);
    QCOMPARE(labtest::readAll(sheetOf(dir.path())), sheet);
    // The plain copies are written inside the folder under its own bytes.
    if (sheet == rowA()) {
        struct stat st
        {
        };
        QCOMPARE(::stat((native(dir.path()) + "/result/" + name + "/answer.tmp").constData(), &st),
                 0);
    }
    // The temporary folder's clean-up cannot spell a GBK name.
    renameTo(dir.filePath(QStringLiteral("result/")) + nameFromBytes(name), "done");
}

void TestExamFiles::lineEnds_data()
{
    QTest::addColumn<QStringList>("files"); // relative to the AppFolder; "*" marks scrambled
    const QString answers = QStringLiteral("result/010001张伟/");
    QTest::newRow("keys") << QStringList{QStringLiteral("answer1.db"),
                                         QStringLiteral("answer2.db")};
    QTest::newRow("answers and typing") << QStringList{answers + QStringLiteral("answer.db*"),
                                                       answers + QStringLiteral("input.ans*")};
    QTest::newRow("mail settings") << QStringList{answers + QStringLiteral("email.db")};
    QTest::newRow("check.ini") << QStringList{QStringLiteral("check.ini")};
}

// Saved with Linux line ends, every input gives the sheet byte for byte as with Windows ones.
void TestExamFiles::lineEnds()
{
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    writeExam(dir.path());
    labtest::writeFile(joinPath(dir.path(), QStringLiteral("check.ini")),
                       "# mail\r\nExamMailDomain=exam.lab\r\n");
    for (QString file : files) {
        const bool scrambled = file.endsWith(QLatin1Char('*'));
        if (scrambled)
            file.chop(1);
        toLf(joinPath(dir.path(), file), scrambled);
    }
    QCOMPARE(grade(dir.path()), NoFailure);
    QCOMPARE(labtest::readAll(sheetOf(dir.path())), rowA());
}

void TestExamFiles::letterCase_data()
{
    QTest::addColumn<QStringList>("renames"); // "from>to", relative to the AppFolder, in order
    QTest::addColumn<bool>("decoys");         // garbage under the exact names' other spellings
    const QString a = QStringLiteral("result/010001张伟/");
    QTest::newRow("key files") << QStringList{QStringLiteral("answer1.db>ANSWER1.DB"),
                                              QStringLiteral("answer2.db>Answer2.Db")}
                               << false;
    QTest::newRow("examinee files")
        << QStringList{a + QStringLiteral("answer.db>") + a + QStringLiteral("ANSWER.DB"),
                       a + QStringLiteral("input.ans>") + a + QStringLiteral("Input.Ans"),
                       a + QStringLiteral("email.db>") + a + QStringLiteral("EMAIL.DB"),
                       a + QStringLiteral("paper>") + a + QStringLiteral("PAPER")}
        << false;
    QTest::newRow("result folder") << QStringList{QStringLiteral("result>RESULT")} << false;
    QTest::newRow("exact spelling wins") << QStringList{} << true;
}

void TestExamFiles::letterCase()
{
    QFETCH(QStringList, renames);
    QFETCH(bool, decoys);
    QTemporaryDir dir;
    const QString folder = writeExam(dir.path());
    for (const QString &rename : renames) {
        const QStringList parts = rename.split(QLatin1Char('>'));
        QVERIFY(QDir(dir.path()).rename(parts[0], parts[1]));
    }
    if (decoys) {
        labtest::writeFile(joinPath(dir.path(), QStringLiteral("ANSWER1.DB")), "garbage\r\n");
        labtest::writeFile(joinPath(folder, QStringLiteral("Email.db")), "No\r\n");
    }
    QString item;
    QVERIFY2(grade(dir.path(), &item) == NoFailure, qPrintable(item));
    QCOMPARE(labtest::readAll(sheetOf(dir.path())), rowA());
}

void TestExamFiles::links_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("kind"); // NoFailure: graded without the linked folder
    QTest::newRow("answer.tmp to a file outside")
        << QStringLiteral("answer.tmp") << int(ErrorKind::PathFileAccess);
    QTest::newRow("input.tmp to a file outside")
        << QStringLiteral("input.tmp") << int(ErrorKind::PathFileAccess);
    QTest::newRow("answer.db dangling")
        << QStringLiteral("answer.db") << int(ErrorKind::PathFileAccess);
    QTest::newRow("linked answer folder") << QStringLiteral("folder") << NoFailure;
    QTest::newRow("linked paper folder")
        << QStringLiteral("paper") << int(ErrorKind::PathFileAccess);
    QTest::newRow("saved page a link to a file outside")
        << QStringLiteral("paper/vexa.txt") << int(ErrorKind::PathFileAccess);
    QTest::newRow("picture a link to a file outside")
        << QStringLiteral("paper/picture.jpg") << int(ErrorKind::PathFileAccess);
    QTest::newRow("mail folder a link to a folder outside")
        << QStringLiteral("mail") << int(ErrorKind::PathFileAccess);
}

// An examinee's folder may hold links (unpackers restore them): none is followed out of it.
void TestExamFiles::links()
{
    QFETCH(QString, planted);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString folder = writeExam(dir.path());
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    labtest::writeFile(victim, "keep");
    QString link = joinPath(folder, planted);
    if (planted == QLatin1String("folder")) {
        // A second examinee whose folder is a link to a folder elsewhere.
        link = joinPath(dir.path(), QStringLiteral("result/020002李晓明"));
        sample::Examinee b = examineeB();
        sample::writeExaminee(outside.path(), b, Key);
        QVERIFY(QFile::link(joinPath(outside.path(), QStringLiteral("result/020002李晓明")), link));
    } else if (planted == QLatin1String("mail")) {
        // The examinee's mail folder result/<ExamNumber>/, with a mail in the folder outside.
        link = joinPath(dir.path(), QStringLiteral("result/010001"));
        labtest::writeFile(outside.filePath(QStringLiteral("sent.eml")), "x");
        QVERIFY(QFile::link(outside.path(), link));
    } else if (planted == QLatin1String("answer.db")) {
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("created")), link));
    } else if (planted == QLatin1String("paper")) {
        QVERIFY(QDir(folder).rename(planted, QStringLiteral("elsewhere")));
        QVERIFY(QFile::link(joinPath(folder, QStringLiteral("elsewhere")), link));
    } else {
        QFile::remove(link); // a saved file the link stands in for
        QVERIFY(QFile::link(victim, link));
    }
    QString item;
    QCOMPARE(grade(dir.path(), &item), kind);
    if (kind != NoFailure)
        QCOMPARE(item, link);
    else
        QCOMPARE(labtest::readAll(sheetOf(dir.path())), rowA());
    QCOMPARE(labtest::readAll(victim), QByteArray("keep"));
    QVERIFY(!fileExists(outside.filePath(QStringLiteral("created"))));
    QVERIFY(
        !fileExists(joinPath(outside.path(), QStringLiteral("result/020002李晓明/answer.tmp"))));
}

void TestExamFiles::unlistableFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inPaperFolder");
    QTest::newRow("result") << QStringLiteral("result") << true;
    QTest::newRow("paper") << QStringLiteral("result/010001张伟/paper") << true;
    QTest::newRow("answer folder, saved into directly")
        << QStringLiteral("result/010001张伟") << false;
}

// A folder that is there but cannot be listed is a failure naming it, never an empty folder.
void TestExamFiles::unlistableFolders()
{
    if (::geteuid() == 0)
        QSKIP("root lists every folder");
    QFETCH(QString, folder);
    QFETCH(bool, inPaperFolder);
    QTemporaryDir dir;
    writeExam(dir.path(), inPaperFolder);
    const QString path = joinPath(dir.path(), folder);
    // Search permission only: the folder's files open, its listing does not.
    QCOMPARE(::chmod(native(path).constData(), 0300), 0);
    std::optional<LabError> failure;
    try {
        RunGrading(dir.path(), makeGradeTables());
    } catch (const LabError &error) {
        failure = error;
    }
    ::chmod(native(path).constData(), 0700);
    QVERIFY(failure);
    QCOMPARE(int(failure->kind()), int(ErrorKind::PathFileAccess));
    QCOMPARE(failure->item(), path);
    // Said the same way wherever the folder lies, so the window's advice fits.
    QCOMPARE(failure->detail(), QStringLiteral("cannot list the folder: Permission denied"));
}

// A pipe under the sheet's name is refused at once instead of holding the run.
void TestExamFiles::pipeAsSheet()
{
    QTemporaryDir dir;
    writeExam(dir.path());
    QCOMPARE(::mkfifo(native(sheetOf(dir.path())).constData(), 0644), 0);
    QString item;
    QCOMPARE(grade(dir.path(), &item), int(ErrorKind::OpenFailed));
    QCOMPARE(item, sheetOf(dir.path()));
    // With a reader waiting on it, the pipe is still no sheet.
    const int reader = ::open(native(sheetOf(dir.path())).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QCOMPARE(grade(dir.path(), &item), int(ErrorKind::OpenFailed));
    char byte = 0;
    QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
    ::close(reader);
}

QTEST_APPLESS_MAIN(TestExamFiles)
#include "tst_examfiles.moc"
