/*
 * Runs PrepareMailFolders on temporary folders and compares both its outcome and what is left on
 * disk with expected values. PrepFolder writes the input files, a test may then damage or replace
 * some of them, run() turns a thrown LabError into a value, and tree() reduces the folder to a
 * sorted list that withPrepared() can predict. Refused runs are checked for what they must not
 * make as well as for the error they give. The simulated disk limit lives outside PrepFolder, so
 * the test that sets it has to lift it again.
 */
#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "MailPrep.h"
#include "MailSample.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace lab;
using namespace lab::mail;

using labtest::readAll;
using labtest::writeFile;

namespace {

// Every byte value, line ends and a NUL: the copies must not touch any of them.
const QByteArray UserData = [] {
    // The explicit length of 16 is needed: without it the constructor would stop at the NUL and
    // lose "end". With the 256 bytes added below, the array is 272 bytes long.
    QByteArray bytes("userdata\r\n\n\r\0end", 16);
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}();
const QByteArray TemplateMail = "From: 1212121212@exam.cn\r\nSubject: template\r\n\r\nMDc=\r\n";

// The AppFolder of a run: the roster, the two prepared files and email/, each optional.
struct PrepFolder
{
    // Deleted with its contents when the PrepFolder goes out of scope, so each data row starts
    // from a fresh folder.
    QTemporaryDir dir;
    // A null roster means no ks.txt at all, while an empty one, QByteArray(""), writes a ks.txt of
    // zero bytes. The two lead to different results: a missing file is a failure, an empty one is
    // a normal run that makes nothing.
    PrepFolder(const QByteArray &roster, bool email = true, bool userData = true, bool mail = true)
    {
        if (!roster.isNull())
            writeFile(dir.filePath(u"ks.txt"_s), roster);
        if (userData)
            writeFile(dir.filePath(u"userdata.rec"_s), UserData);
        if (mail)
            writeFile(dir.filePath(u"1212121212.eml"_s), TemplateMail);
        if (email)
            QDir(dir.path()).mkdir(u"email"_s);
    }

    // Everything below the AppFolder, sorted, folders with a trailing "/", the prepared
    // files in place named "=" when they are exact copies.
    QStringList tree() const
    {
        QStringList entries;
        // Hidden entries are listed so that a stray dot file would show up as a difference. Links
        // to folders are not descended into, as FollowSymlinks is not given.
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QString rel = QDir(dir.path()).relativeFilePath(info.filePath());
            // Only files below email/ are opened and compared. A good copy reads
            // "email/010001/userdata.rec=", a differing one ends in "!" and so matches no expected
            // entry. Any file there not called userdata.rec is held against TemplateMail.
            if (info.isDir())
                rel += QLatin1Char('/');
            else if (rel.startsWith(u"email/"_s))
                rel += readAll(info.filePath()) ==
                               (info.fileName() == u"userdata.rec"_s ? UserData : TemplateMail)
                           ? u"="_s
                           : u"!"_s;
            entries.append(rel);
        }
        // QDirIterator promises no order, so the list is sorted here and the expected lists are
        // sorted the same way.
        entries.sort();
        return entries;
    }

    // Only LabError is turned into a return value; another exception passes through to the caller.
    // When the call throws, the assignment does not happen and summary keeps its earlier value, so
    // read it only after an empty result.
    std::optional<LabError> run()
    {
        try {
            summary = PrepareMailFolders(dir.path());
        } catch (const LabError &error) {
            return error;
        }
        return std::nullopt;
    }

    MailPrepSummary summary; // of the last run that ended
};

// What tree() gives when nothing was made below email/. The entries must stay in sorted order,
// because rows for refused rosters compare this list with tree() directly.
const QStringList Prepared = {u"1212121212.eml"_s, u"email/"_s, u"ks.txt"_s, u"userdata.rec"_s};

// Adds three entries for each exam number: its folder and the two exact copies. One number
// therefore gives 4 + 3 = 7 entries. roster() relies on this three when it works out the folder
// count.
QStringList withPrepared(const QStringList &examNumbers)
{
    QStringList tree = Prepared;
    for (const QString &n : examNumbers)
        tree << u"email/%1/"_s.arg(n) << u"email/%1/1212121212.eml="_s.arg(n)
             << u"email/%1/userdata.rec="_s.arg(n);
    // The new entries belong between "email/" and "ks.txt", so appending them is not enough to
    // match tree().
    tree.sort();
    return tree;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name without the ending, which then runs once per row; the names and types
// in QFETCH must match the columns.
class TestMailPrep : public QObject
{
    Q_OBJECT
private slots:
    void roster_data();
    void roster();
    void missingFiles_data();
    void missingFiles();
    void notRegularFiles_data();
    void notRegularFiles();
    void emailFolderIsALink();
    void secondRunFailsAtFirstLine();
    void linkedEmailFolderRefused();
    void sampleRoster();
    void namesInAnyLetterCase_data();
    void namesInAnyLetterCase();
    void fullDiskSaysWhatWasDone_data();
    void fullDiskSaysWhatWasDone();
};

void TestMailPrep::roster_data()
{
    QTest::addColumn<QByteArray>("roster");
    QTest::addColumn<QStringList>("tree");
    // Held as an int rather than an ErrorKind so that -1 can stand for no failure.
    QTest::addColumn<int>("kind"); // -1: the run ends normally
    QTest::addColumn<QString>("where");

    const int ok = -1;
    const int invalid = int(ErrorKind::InvalidArgument);
    const int access = int(ErrorKind::PathFileAccess);
    QTest::newRow("three lines") << toAnsi(u"010001\t张三\r\n010002\t李四\r\n010003\t王五\r\n"_s)
                                 << withPrepared({u"010001"_s, u"010002"_s, u"010003"_s}) << ok
                                 << QString();
    QTest::newRow("no line end after the last")
        << QByteArray("010001\tA\r\n010002\tB") << withPrepared({u"010001"_s, u"010002"_s}) << ok
        << QString();
    QTest::newRow("spaces around the line")
        << QByteArray("   010001\tA   \r\n") << withPrepared({u"010001"_s}) << ok << QString();
    QTest::newRow("space before the tab trimmed, as the lab's file system drops it")
        << QByteArray("010001 \tA\r\n") << withPrepared({u"010001"_s}) << ok << QString();
    // Cells after the second do not make the line invalid and leave no trace in the folder name.
    QTest::newRow("three cells") << QByteArray("010001\tA\t3\r\n") << withPrepared({u"010001"_s})
                                 << ok << QString();
    QTest::newRow("length is not tested")
        << toAnsi(u"01考生\tA\r\n"_s) << withPrepared({u"01考生"_s}) << ok << QString();
    // The file exists but has no lines, so the run succeeds with zero folders.
    QTest::newRow("empty roster") << QByteArray("") << Prepared << ok << QString();
    // Every line is checked before the first folder is made.
    QTest::newRow("empty last line")
        << QByteArray("010001\tA\r\n\r\n") << Prepared << invalid << u"ks.txt line 2"_s;
    QTest::newRow("spaces instead of a tab")
        << QByteArray("010001 A\r\n010002\tB\r\n") << Prepared << invalid << u"ks.txt line 1"_s;
    // The leading tab is not trimmed as spaces are: the line still has its separator but an empty
    // exam number, whose path would be email/ itself. Hence the path error, not the invalid
    // argument given for a line without a tab.
    QTest::newRow("line begins with a tab")
        << QByteArray("\tA\r\n") << Prepared << access << u"ks.txt line 1"_s;
    QTest::newRow("exam number twice") << QByteArray("010001\tA\r\n010001\tB\r\n010002\tC\r\n")
                                       << Prepared << access << u"ks.txt line 2"_s;
    // A file system that tells letter case apart would accept both folders, so the run cannot
    // leave this check to mkdir.
    QTest::newRow("exam number twice, letter case aside")
        << QByteArray("0100a1\tA\r\n0100A1\tB\r\n") << Prepared << access << u"ks.txt line 2"_s;
    QTest::newRow("LF line ends") << QByteArray("010001\tA\n010002\tB\n010003\tC\n")
                                  << withPrepared({u"010001"_s, u"010002"_s, u"010003"_s}) << ok
                                  << QString();
    QTest::newRow("line of spaces in the middle") << QByteArray("010001\tA\r\n   \r\n010002\tB\r\n")
                                                  << Prepared << invalid << u"ks.txt line 2"_s;
    // A lone carriage return also ends a line, so this roster has two lines, not one.
    QTest::newRow("CR line ends") << QByteArray("010001\tA\r010002\tB\r")
                                  << withPrepared({u"010001"_s, u"010002"_s}) << ok << QString();
    // A GBK roster names its folders as today; a UTF-8 one (told by the suite's rule) by its
    // own characters, not by its bytes read as GBK.
    QTest::newRow("GBK exam number")
        << toAnsi(u"考生01\t张三\r\n"_s) << withPrepared({u"考生01"_s}) << ok << QString();
    QTest::newRow("UTF-8 exam number without a byte-order mark")
        << u"考生01\t张三\r\n"_s.toUtf8() << withPrepared({u"考生01"_s}) << ok << QString();
    // The literal is split after the byte-order mark because a hex escape takes in all hex digits
    // that follow, and "\xBF010001" would be read as one escape. The mark must not become part of
    // the first folder name.
    QTest::newRow("saved as UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "010001\t\xE5\xBC\xA0\xE4\xB8\x89\r\n010002\tB\r\n")
        << withPrepared({u"010001"_s, u"010002"_s}) << ok << QString();
    // An ExamNumber becomes a folder name: nothing may be made outside email/ or below it.
    QTest::newRow("parent") << QByteArray("010001\tA\r\n..\tB\r\n") << Prepared << access
                            << u"ks.txt line 2"_s;
    QTest::newRow("dot") << QByteArray(".\tB\r\n") << Prepared << access << u"ks.txt line 1"_s;
    QTest::newRow("climbing out") << QByteArray("../outside\tB\r\n") << Prepared << access
                                  << u"ks.txt line 1"_s;
    QTest::newRow("subfolder") << QByteArray("01/0001\tB\r\n") << Prepared << access
                               << u"ks.txt line 1"_s;
    // On Linux a backslash is an ordinary character in a file name, so the system would not refuse
    // this name; the run has to.
    QTest::newRow("backslash") << QByteArray("..\\outside\tB\r\n") << Prepared << access
                               << u"ks.txt line 1"_s;
    QTest::newRow("root") << QByteArray("/tmp\tB\r\n") << Prepared << access << u"ks.txt line 1"_s;
    QTest::newRow("drive") << QByteArray("C:\tB\r\n") << Prepared << access << u"ks.txt line 1"_s;
    // The literal is split so that "\0" is not read together with the digits after it as one octal
    // escape. The length is given because the constructor would otherwise end the roster at the
    // NUL.
    QTest::newRow("null character") << QByteArray("0100\0"
                                                  "01\tB\r\n",
                                                  10)
                                    << Prepared << access << u"ks.txt line 1"_s;
}

void TestMailPrep::roster()
{
    QFETCH(QByteArray, roster);
    QFETCH(QStringList, tree);
    QFETCH(int, kind);
    QFETCH(QString, where);
    PrepFolder folder(roster);
    const std::optional<LabError> failure = folder.run();
    if (kind < 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        // What the run says it made is what is on disk.
        const qsizetype made = (tree.size() - Prepared.size()) / 3;
        QCOMPARE(folder.summary.folders, made);
        QCOMPARE(preparedLines(folder.summary),
                 made == 0 ? QStringList{u"ks.txt 中没有考生，没有建立邮件文件夹"_s}
                           : QStringList{u"建立了 %1 个考生邮件文件夹，在 %2/email"_s.arg(made).arg(
                                 folder.dir.path())});
    } else {
        QVERIFY(failure);
        // The tree alone cannot tell refused rosters apart, since they all leave just the prepared
        // files; the kind and the line named in the message do.
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY2(failure->message().contains(where), qPrintable(failure->message()));
    }
    QCOMPARE(folder.tree(), tree);
    // tree() sees only what lies inside the temporary folder. "email/../outside" would still land
    // inside it and show there, but "../outside" taken from the folder itself would not, so that
    // place is looked at separately.
    QVERIFY2(!QFileInfo::exists(folder.dir.filePath(u"../outside"_s)), "escaped the AppFolder");
}

void TestMailPrep::missingFiles_data()
{
    QTest::addColumn<bool>("roster");
    QTest::addColumn<bool>("email");
    QTest::addColumn<bool>("userData");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<int>("kind");
    // Text the message must contain. Where it includes ", for ", the failure concerns an
    // examinee's folder, and missingFiles() then also expects the roster line to be named.
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("made");

    QTest::newRow("ks.txt") << false << true << true << true << int(ErrorKind::FileNotFound)
                            << u"ks.txt"_s << QStringList{};
    QTest::newRow("email/") << true << false << true << true << int(ErrorKind::PathNotFound)
                            << u"email/010001, for "_s << QStringList{};
    // The prepared files are read before the first folder is made.
    QTest::newRow("userdata.rec") << true << true << false << true << int(ErrorKind::FileNotFound)
                                  << u"userdata.rec"_s << QStringList{};
    QTest::newRow("1212121212.eml") << true << true << true << false << int(ErrorKind::FileNotFound)
                                    << u"1212121212.eml"_s << QStringList{};
}

void TestMailPrep::missingFiles()
{
    QFETCH(bool, roster);
    QFETCH(bool, email);
    QFETCH(bool, userData);
    QFETCH(bool, mail);
    QFETCH(int, kind);
    QFETCH(QString, names);
    QFETCH(QStringList, made);
    // The null QByteArray leaves ks.txt out; an empty string here would write an empty roster and
    // the run would succeed.
    PrepFolder folder(roster ? QByteArray("010001\tA\r\n010002\tB\r\n") : QByteArray(), email,
                      userData, mail);
    const std::optional<LabError> failure = folder.run();
    QVERIFY(failure);
    QCOMPARE(int(failure->kind()), kind);
    QVERIFY2(failure->message().contains(names), qPrintable(failure->message()));
    if (names.contains(u", for "_s))
        QVERIFY2(failure->message().contains(u"ks.txt line 1"_s), qPrintable(failure->message()));
    // The expected tree is built from the same flags as the folder, so a run that created the
    // missing email/ or a missing file by itself would fail the comparison.
    QStringList tree = made;
    if (roster)
        tree << u"ks.txt"_s;
    if (email)
        tree << u"email/"_s;
    if (userData)
        tree << u"userdata.rec"_s;
    if (mail)
        tree << u"1212121212.eml"_s;
    tree.sort();
    QCOMPARE(folder.tree(), tree);
}

void TestMailPrep::notRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pipe"); // else a link to a device
    QTest::addColumn<QStringList>("made");

    for (const bool pipe : {true, false}) {
        const char *what = pipe ? "pipe" : "device";
        QTest::addRow("ks.txt, %s", what) << u"ks.txt"_s << pipe << QStringList{};
        QTest::addRow("userdata.rec, %s", what) << u"userdata.rec"_s << pipe << QStringList{};
        QTest::addRow("1212121212.eml, %s", what) << u"1212121212.eml"_s << pipe << QStringList{};
    }
}

// A pipe or device under the name of a file the run reads is refused as unopenable before
// anything is made: never waited on or read without end.
void TestMailPrep::notRegularFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, pipe);
    QFETCH(QStringList, made);
    PrepFolder folder("010001\tA\r\n010002\tB\r\n");
    const QString path = folder.dir.filePath(name);
    // The regular file has to go first, as neither mkfifo nor a new link replaces an existing
    // name.
    QVERIFY(QFile::remove(path));
    if (pipe)
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
    const std::optional<LabError> failure = folder.run();
    QVERIFY(failure);
    QCOMPARE(failure->kind(), ErrorKind::OpenFailed);
    QVERIFY2(failure->item().contains(u"/"_s + name), qPrintable(failure->message()));
    // Nothing is made below email/.
    const QStringList below = folder.tree().filter(QRegularExpression(u"^email/."_s));
    QCOMPARE(below, made);
}

// An email/ that is a symbolic link is refused: the folders would be made where it points.
void TestMailPrep::emailFolderIsALink()
{
    // PrepFolder is told not to make email/, which keeps the name free for the link. The target is
    // a real, empty folder, so following the link would succeed and be seen in it.
    PrepFolder folder("010001\tA\r\n", false);
    const QString elsewhere = folder.dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(QFile::link(elsewhere, folder.dir.filePath(u"email"_s)));
    const std::optional<LabError> failure = folder.run();
    QVERIFY(failure);
    QCOMPARE(failure->kind(), ErrorKind::PathFileAccess);
    QCOMPARE(failure->item(), folder.dir.filePath(u"email"_s));
    QCOMPARE(failure->detail(), u"a symbolic link, not followed"_s);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestMailPrep::secondRunFailsAtFirstLine()
{
    PrepFolder folder("010001\tA\r\n010002\tB\r\n");
    QVERIFY(!folder.run());
    // Overwrites one copy with a marker, so that a second run that copied again before failing
    // would be noticed.
    writeFile(folder.dir.filePath(u"email/010001/userdata.rec"_s), "kept");
    const std::optional<LabError> again = folder.run();
    QVERIFY(again);
    QCOMPARE(again->kind(), ErrorKind::PathFileAccess);
    // The existing folder of the first line stops the run, and the message must name that folder
    // rather than email/ as a whole.
    QVERIFY2(again->message().contains(u"email/010001, for "_s), qPrintable(again->message()));
    QCOMPARE(readAll(folder.dir.filePath(u"email/010001/userdata.rec"_s)), QByteArray("kept"));
}

// An email/ that is a link is refused: the examinee folders are never made where it points.
void TestMailPrep::linkedEmailFolderRefused()
{
    PrepFolder folder("010001\tA\r\n", false);
    // Here the target lies outside the AppFolder altogether, and the whole message text is
    // compared rather than its separate parts.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), folder.dir.filePath(u"email"_s)));
    const std::optional<LabError> failure = folder.run();
    QVERIFY(failure);
    QCOMPARE(failure->message(),
             u"Path/File access error: %1 (a symbolic link, not followed)"_s.arg(
                 folder.dir.filePath(u"email"_s)));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// The sample exam's roster: a folder per line, each with exact copies of the prepared files.
void TestMailPrep::sampleRoster()
{
    QTemporaryDir dir;
    sample::writeSampleRoster(dir.path());
    PrepareMailFolders(dir.path());
    const QByteArray userData = readAll(dir.filePath(u"userdata.rec"_s));
    const QByteArray mail = readAll(dir.filePath(u"1212121212.eml"_s));
    // Without this check, empty prepared files and empty copies would compare equal below and the
    // test would prove nothing.
    QVERIFY(!userData.isEmpty() && !mail.isEmpty());
    QStringList folders =
        QDir(dir.filePath(u"email"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QCOMPARE(folders,
             (QStringList{u"010001"_s, u"010002"_s, u"010003"_s, u"010004"_s, u"010005"_s}));
    for (const QString &folder : folders) {
        QCOMPARE(readAll(dir.filePath(u"email/%1/userdata.rec"_s.arg(folder))), userData);
        QCOMPARE(readAll(dir.filePath(u"email/%1/1212121212.eml"_s.arg(folder))), mail);
    }
}

void TestMailPrep::namesInAnyLetterCase_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The window asks for "Userdata.rec".
    QTest::newRow("Userdata.rec") << u"userdata.rec"_s << u"Userdata.rec"_s;
    QTest::newRow("template mail") << u"1212121212.eml"_s << u"1212121212.EML"_s;
    QTest::newRow("roster") << u"ks.txt"_s << u"KS.TXT"_s;
    QTest::newRow("email folder") << u"email"_s << u"Email"_s;
}

// The prepared files come from Windows, where letter case does not matter; the copies keep
// their usual spelling.
void TestMailPrep::namesInAnyLetterCase()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    PrepFolder folder("010001\tA\r\n");
    QVERIFY(QDir(folder.dir.path()).rename(from, to));
    const std::optional<LabError> failure = folder.run();
    QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
    // The folder from which copies are read keeps the spelling it has on disk: in the "Email" row
    // the run must use that folder and not expect or make a second one called "email". In the
    // other rows it is still "email".
    const QString email = folder.dir.filePath(from == u"email"_s ? to : u"email"_s);
    // The copies are looked up in lower case even when the source was renamed to "Userdata.rec" or
    // "1212121212.EML".
    QCOMPARE(readAll(email + u"/010001/userdata.rec"_s), UserData);
    QCOMPARE(readAll(email + u"/010001/1212121212.eml"_s), TemplateMail);
}

void TestMailPrep::fullDiskSaysWhatWasDone_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QString>("done");
    QTest::newRow("full at once") << qint64(0) << QString();
    QTest::newRow("full within the first copy") << qint64(100) << QString();
    // The first line's copies fit, the second line's user data does not.
    QTest::newRow("full at the second line")
        << qint64(UserData.size() + TemplateMail.size() + 10) << u"already prepared: 010001"_s;
}

// A copy that could not be written whole is a failure with the system's reason, never an
// empty copy reported as success; it says which folders were done.
void TestMailPrep::fullDiskSaysWhatWasDone()
{
    QFETCH(qint64, room);
    QFETCH(QString, done);
    PrepFolder folder("010001\tA\r\n010002\tB\r\n");
    // The limit is set only after PrepFolder has written its own files, so it applies to the run
    // alone.
    simulateDiskRoom(room);
    const std::optional<LabError> failure = folder.run();
    // Lifted before the first check, because a failing QVERIFY returns from the function at once
    // and would leave the limit in force for whatever runs next.
    simulateDiskRoom(-1);
    QVERIFY(failure);
    QCOMPARE(failure->kind(), ErrorKind::WriteFailed);
    QVERIFY2(failure->message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(failure->message()));
    QVERIFY2(failure->message().contains(u"ks.txt line "_s), qPrintable(failure->message()));
    if (!done.isEmpty())
        QVERIFY2(failure->message().contains(done), qPrintable(failure->message()));
    else
        QVERIFY2(!failure->message().contains(u"already"_s), qPrintable(failure->message()));
    // Every copy there is whole; the folder being prepared holds no empty or cut copy.
    const QStringList made = folder.tree().filter(QRegularExpression(u"^email/.+[^/]$"_s));
    for (const QString &entry : made)
        QVERIFY2(entry.endsWith(u'='), qPrintable(made.join(u' ')));
    // With 010001 done there are exactly its two copies; in the other rows the unfinished first
    // copy must have been removed again.
    QCOMPARE(made.size(), done.isEmpty() ? 0 : 2);
}

// No application object is created; these tests need neither an event loop nor a screen.
QTEST_APPLESS_MAIN(TestMailPrep)
#include "tst_mailprep.moc"
