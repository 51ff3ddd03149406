#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace lab;
using namespace lab::scramble;

using labtest::readAll;
using labtest::writeFile;

namespace {

constexpr quint8 Key = BuiltInScrambleKey;

QByteArray flip(QByteArray bytes)
{
    for (char &c : bytes)
        c = char(quint8(c) ^ Key);
    return bytes;
}

// Restores the current folder when a test ends.
struct CurrentFolder
{
    explicit CurrentFolder(const QString &path) : old(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(old); }
    QString old;
};

} // namespace

class TestScrambleTools : public QObject
{
    Q_OBJECT
private slots:
    void rosterDropsSpaces_data();
    void rosterDropsSpaces();
    void rosterShorterAndMissing();
    void questionsAllFour();
    void questionsMissingSourcesCreatedEmpty();
    void questionsStopAtOversizedPair();
    void questionsNoneThereRefused();
    void packersRefuseTargetsTheyMayNotWrite_data();
    void packersRefuseTargetsTheyMayNotWrite();
    void sealAndRestore();
    void sealEmptyFolderAndLeftovers();
    void sealTooManyFilesTouchesNothing();
    void sealStopsAtOversizedFile();
    void sealReadOnlyFileStaysWhole();
    void sealGbkNamedFiles_data();
    void sealGbkNamedFiles();
    void packersRefuseUtf8_data();
    void packersRefuseUtf8();
    void packersKeepOldTargetWhenDiskIsFull_data();
    void packersKeepOldTargetWhenDiskIsFull();
    void sourcesInAnyLetterCase();
    void sealChecksEveryFileFirst_data();
    void sealChecksEveryFileFirst();
    void sealSaysWhatWasDoneWhenDiskIsFull();
    void successSaysWhatWasDone_data();
    void successSaysWhatWasDone();
};

void TestScrambleTools::rosterDropsSpaces_data()
{
    QTest::addColumn<QByteArray>("roster");
    QTest::addColumn<QByteArray>("plainDb");
    QTest::newRow("space between family and given name")
        << QByteArray("010101\t\xd5\xc5 \xc8\xfd\r\n")
        << QByteArray("010101\t\xd5\xc5\xc8\xfd\r\n");
    QTest::newRow("leading and trailing spaces of cells")
        << QByteArray("  010102 \t Li Ming \r\n") << QByteArray("010102\tLiMing\r\n");
    QTest::newRow("line of spaces becomes empty")
        << QByteArray("a\r\n    \r\nb\r\n") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("full-width space stays")
        << QByteArray("010103\t\xa1\xa1x\r\n") << QByteArray("010103\t\xa1\xa1x\r\n");
    QTest::newRow("third column") << QByteArray("010104\tWang Gang\t 3 \r\n")
                                  << QByteArray("010104\tWangGang\t3\r\n");
}

void TestScrambleTools::rosterDropsSpaces()
{
    QFETCH(QByteArray, roster);
    QFETCH(QByteArray, plainDb);
    QTemporaryDir dir;
    writeFile(dir.filePath(u"ks.txt"_s), roster);
    PackRoster(dir.path(), Key);
    QCOMPARE(readAll(dir.filePath(u"ks.db"_s)), flip(plainDb));
    QCOMPARE(readAll(dir.filePath(u"ks.txt"_s)), roster);
    // Unscrambling with spaces kept gives the roster without its spaces.
    ScrambleCopy(dir.filePath(u"ks.db"_s), dir.filePath(u"back.txt"_s), false, Key);
    QCOMPARE(readAll(dir.filePath(u"back.txt"_s)), plainDb);
}

void TestScrambleTools::rosterShorterAndMissing()
{
    QTemporaryDir dir;
    // No roster is a failure, and nothing is made: an empty ks.db would log nobody in.
    try {
        PackRoster(dir.path(), Key);
        QFAIL("packed a missing roster");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
        QCOMPARE(e.item(), dir.filePath(u"ks.txt"_s));
    }
    QVERIFY(!fileExists(dir.filePath(u"ks.txt"_s)));
    QVERIFY(!fileExists(dir.filePath(u"ks.db"_s)));

    writeFile(dir.filePath(u"ks.txt"_s), QByteArray("010101\tA\r\n010102\tB\r\n"));
    PackRoster(dir.path(), Key);
    const QByteArray first = readAll(dir.filePath(u"ks.db"_s));
    PackRoster(dir.path(), Key);
    QCOMPARE(readAll(dir.filePath(u"ks.db"_s)), first);
    writeFile(dir.filePath(u"ks.txt"_s), QByteArray("010101\tA\r\n"));
    PackRoster(dir.path(), Key);
    QCOMPARE(readAll(dir.filePath(u"ks.db"_s)), flip("010101\tA\r\n"));
}

void TestScrambleTools::questionsAllFour()
{
    QTemporaryDir dir;
    QList<QByteArray> sources;
    for (int i = 1; i <= 4; ++i) {
        sources.append(QByteArray("1. ") + QByteArray::number(i) + "\t\xcc\xe2 T\r\n" +
                       QByteArray(i * 100, ' '));
        writeFile(dir.filePath(u"question%1.txt"_s.arg(i)), sources.last());
        writeFile(dir.filePath(u"question%1.sys"_s.arg(i)), QByteArray(5000, 'o'));
    }
    PackQuestions(dir.path(), Key);
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(readAll(dir.filePath(u"question%1.sys"_s.arg(i))), flip(sources[i - 1]));
}

void TestScrambleTools::questionsMissingSourcesCreatedEmpty()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"question1.txt"_s), "one");
    writeFile(dir.filePath(u"question2.txt"_s), "two");
    PackQuestions(dir.path(), Key);
    QCOMPARE(readAll(dir.filePath(u"question2.sys"_s)), flip("two"));
    for (int i = 3; i <= 4; ++i) {
        QCOMPARE(readAll(dir.filePath(u"question%1.txt"_s.arg(i))), QByteArray());
        QCOMPARE(readAll(dir.filePath(u"question%1.sys"_s.arg(i))), QByteArray());
    }
}

// A folder with none of the four question files is the wrong folder: refused, naming them,
// and nothing is made.
void TestScrambleTools::questionsNoneThereRefused()
{
    QTemporaryDir dir;
    try {
        PackQuestions(dir.path(), Key);
        QFAIL("packed in a folder without question files");
    } catch (const LabError &e) {
        QCOMPARE(e.message(),
                 u"File not found: %1/question1.txt, question2.txt, question3.txt, question4.txt "
                 u"(none of the four question files is there)"_s.arg(dir.path()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestScrambleTools::packersRefuseTargetsTheyMayNotWrite_data()
{
    QTest::addColumn<bool>("roster");
    QTest::addColumn<QString>("target");  // "link" or "read-only"
    QTest::addColumn<QString>("message"); // %1: the target
    for (const bool roster : {true, false}) {
        const char *tool = roster ? "roster" : "questions";
        QTest::addRow("%s, target a link", tool)
            << roster << u"link"_s
            << u"Path/File access error: %1 (a symbolic link, not followed)"_s;
        QTest::addRow("%s, target not writable", tool)
            << roster << u"read-only"_s << u"Cannot open file: %1 (Permission denied)"_s;
    }
}

// ks.db and the .sys files are never written through a link nor replaced when their user may
// not write them, as check refuses such a check.xls: the failure names the target and
// everything stays as it was.
void TestScrambleTools::packersRefuseTargetsTheyMayNotWrite()
{
    QFETCH(bool, roster);
    QFETCH(QString, target);
    QFETCH(QString, message);
    if (target == u"read-only"_s && ::geteuid() == 0)
        QSKIP("root may write any file");
    QTemporaryDir dir;
    const QString path = dir.filePath(roster ? u"ks.db"_s : u"question1.sys"_s);
    writeFile(dir.filePath(roster ? u"ks.txt"_s : u"question1.txt"_s), "010101\tA\r\n");
    writeFile(dir.filePath(u"elsewhere"_s), "kept");
    if (target == u"link"_s) {
        QVERIFY(QFile::link(u"elsewhere"_s, path));
    } else {
        writeFile(path, "old");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    }
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    try {
        if (roster)
            PackRoster(dir.path(), Key);
        else
            PackQuestions(dir.path(), Key);
        QFAIL("packed");
    } catch (const LabError &e) {
        QCOMPARE(e.message(), message.arg(path));
    }
    QCOMPARE(readAll(dir.filePath(u"elsewhere"_s)), QByteArray("kept"));
    if (target != u"link"_s)
        QCOMPARE(readAll(path), QByteArray("old"));
    if (roster)
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 before);
}

void TestScrambleTools::questionsStopAtOversizedPair()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"question1.txt"_s), "one");
    writeFile(dir.filePath(u"question2.txt"_s), QByteArray(32768, 'x'));
    try {
        PackQuestions(dir.path(), Key);
        QFAIL("no overflow");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::Overflow);
        QCOMPARE(e.item(), dir.filePath(u"question2.txt"_s));
    }
    // All four are checked before the first is written.
    QVERIFY(!fileExists(dir.filePath(u"question1.sys"_s)));
    QVERIFY(!fileExists(dir.filePath(u"question2.sys"_s)));
    QVERIFY(!fileExists(dir.filePath(u"question3.txt"_s)));
    QVERIFY(!fileExists(dir.filePath(u"question3.sys"_s)));
}

void TestScrambleTools::sealAndRestore()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    const QList<QByteArray> contents{"a b\tc\r\n", QByteArray("\xd6\xd0\xce\xc4\r\n"),
                                     QByteArray()};
    const QStringList names{u"one.txt"_s, u"二.txt"_s, u"three.txt"_s};
    for (int i = 0; i < 3; ++i)
        writeFile(names[i], contents[i]);
    writeFile(u".hidden.txt"_s, "hidden");
    // As on Windows, the letter case of ".txt" does not matter.
    writeFile(u"notes.TXT"_s, "any case");
    writeFile(u"other.dat"_s, "other");
    QDir().mkdir(u"folder.txt"_s);

    int yields = 0;
    QCOMPARE(SealTextFiles(Key, [&] { ++yields; }), 4);
    QCOMPARE(yields, 8);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readAll(names[i]), flip(contents[i]));
    QCOMPARE(readAll(u".hidden.txt"_s), QByteArray("hidden"));
    QCOMPARE(readAll(u"notes.TXT"_s), flip("any case"));
    QVERIFY(!fileExists(u"txt.tmp"_s));
    QCOMPARE(SealResultText(3), u"转换了3个文件"_s);

    QCOMPARE(SealTextFiles(Key, [] {}), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readAll(names[i]), contents[i]);
    QCOMPARE(readAll(u"notes.TXT"_s), QByteArray("any case"));
}

void TestScrambleTools::sealEmptyFolderAndLeftovers()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    QCOMPARE(SealTextFiles(Key, [] {}), 0);
    QCOMPARE(SealResultText(0), u"转换了0个文件"_s);

    // A txt.tmp left by a failed run is written over and never reaches a text file.
    writeFile(u"txt.tmp"_s, QByteArray(300, 'L'));
    writeFile(u"a.txt"_s, "short");
    QCOMPARE(SealTextFiles(Key, [] {}), 1);
    QCOMPARE(readAll(u"a.txt"_s), flip("short"));
    QVERIFY(!fileExists(u"txt.tmp"_s));
}

void TestScrambleTools::sealTooManyFilesTouchesNothing()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    for (int i = 0; i < 201; ++i)
        writeFile(u"f%1.txt"_s.arg(i), "plain");
    try {
        SealTextFiles(Key, [] {});
        QFAIL("201 names were taken");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::SubscriptOutOfRange);
    }
    for (int i = 0; i < 201; ++i)
        QCOMPARE(readAll(u"f%1.txt"_s.arg(i)), QByteArray("plain"));
    QVERIFY(!fileExists(u"txt.tmp"_s));
    QFile::remove(u"f0.txt"_s);
    QCOMPARE(SealTextFiles(Key, [] {}), 200);
}

void TestScrambleTools::sealStopsAtOversizedFile()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    writeFile(u"big.txt"_s, QByteArray(32767, 'b'));
    try {
        SealTextFiles(Key, [] {});
        QFAIL("no overflow");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::Overflow);
        QCOMPARE(e.item(), u"big.txt"_s);
    }
    // Refused before any file is touched.
    QCOMPARE(readAll(u"big.txt"_s), QByteArray(32767, 'b'));
    QVERIFY(!fileExists(u"txt.tmp"_s));
}

void TestScrambleTools::sealReadOnlyFileStaysWhole()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    writeFile(u"locked.txt"_s, "keep me");
    ::chmod("locked.txt", 0444);
    try {
        SealTextFiles(Key, [] {});
        QFAIL("a read-only file was replaced");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QCOMPARE(e.item(), u"locked.txt"_s);
    }
    QCOMPARE(readAll(u"locked.txt"_s), QByteArray("keep me"));
    QVERIFY(!fileExists(u"txt.tmp"_s));
}

void TestScrambleTools::sealGbkNamedFiles_data()
{
    QTest::addColumn<bool>("lookalike");
    QTest::newRow("alone") << false;
    // A file whose UTF-8 name reads as the GBK one is another file, sealed on its own.
    QTest::newRow("beside a file spelt as it reads") << true;
}

void TestScrambleTools::sealGbkNamedFiles()
{
    QFETCH(bool, lookalike);
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    // A name in GBK bytes, as an archive made on a Chinese system unpacks.
    static constexpr char gbkName[] = "\xd5\xc5\xc8\xfd.txt";
    // The temporary folder's clean-up cannot spell that name: it goes first, in any case.
    struct Unlink
    {
        ~Unlink() { ::unlink(gbkName); }
    } unlinkAtEnd;
    {
        const int fd = ::open(gbkName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "plain", 5), ssize_t(5));
        ::close(fd);
    }
    if (lookalike)
        writeFile(u"张三.txt"_s, "lookalike");
    writeFile(u"a.txt"_s, "first");
    QCOMPARE(SealTextFiles(Key, [] {}), lookalike ? 3 : 2);
    QCOMPARE(readAll(u"a.txt"_s), flip("first"));
    if (lookalike)
        QCOMPARE(readAll(u"张三.txt"_s), flip("lookalike"));
    QVERIFY(!fileExists(u"txt.tmp"_s));
    const int fd = ::open(gbkName, O_RDONLY);
    QVERIFY(fd >= 0);
    char back[8] = {};
    QCOMPARE(::read(fd, back, sizeof back), ssize_t(5));
    ::close(fd);
    QCOMPARE(QByteArray(back), flip("plain"));
}

void TestScrambleTools::packersRefuseUtf8_data()
{
    QTest::addColumn<QString>("source"); // ks.txt or question3.txt
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    const QByteArray bom("\xEF\xBB\xBF");
    for (const QString &source : {u"ks.txt"_s, u"question3.txt"_s}) {
        const QByteArray s = source.toLatin1();
        QTest::addRow("%s: UTF-8", s.constData())
            << source << QByteArray("010101\t张三\r\n010102\t李四\r\n") << true;
        QTest::addRow("%s: UTF-8 with a byte-order mark", s.constData())
            << source << bom + "010101\t张三\r\n"
            << true;
        QTest::addRow("%s: byte-order mark before ASCII", s.constData())
            << source << bom + "010101\tLi\r\n"
            << true;
        QTest::addRow("%s: UTF-8, one short name", s.constData())
            << source << QByteArray("010101\t张\n") << true;
        QTest::addRow("%s: GBK", s.constData())
            << source << toAnsi(u"010101\t张三\r\n010102\t欧阳晓明\r\n"_s) << false;
        QTest::addRow("%s: GBK, one short name", s.constData())
            << source << toAnsi(u"010101\t李\r\n"_s) << false;
        // Valid UTF-8 byte for byte, but only of two-byte sequences: no Chinese text is that.
        QTest::addRow("%s: GBK that is valid two-byte UTF-8", s.constData())
            << source << toAnsi(u"010101\t郑谢\r\n"_s) << false;
        QTest::addRow("%s: ASCII", s.constData())
            << source << QByteArray("010101\tLi\r\n") << false;
    }
}

// The workstations read GBK: a UTF-8 roster or question file is refused, naming it and how to
// convert it, with nothing written.
void TestScrambleTools::packersRefuseUtf8()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const bool roster = source == u"ks.txt"_s;
    const QString target = dir.filePath(roster ? u"ks.db"_s : u"question1.sys"_s);
    if (!roster)
        writeFile(dir.filePath(u"question1.txt"_s), "one");
    writeFile(target, "old");
    writeFile(dir.filePath(source), content);
    try {
        roster ? void(PackRoster(dir.path(), Key)) : PackQuestions(dir.path(), Key);
        QVERIFY(!refused);
    } catch (const LabError &e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::InvalidArgument);
        QCOMPARE(e.item(), dir.filePath(source));
        for (const QString &words : {u"UTF-8"_s, u"GBK"_s, u"iconv -f UTF-8 -t GBK"_s})
            QVERIFY2(e.message().contains(words), qPrintable(e.message()));
    }
    QCOMPARE(readAll(target), refused
                                  ? QByteArray("old")
                                  : flip(roster ? QByteArray(content).replace(" ", "") : "one"));
    if (!roster)
        QCOMPARE(fileExists(dir.filePath(u"question4.txt"_s)), !refused);
}

void TestScrambleTools::packersKeepOldTargetWhenDiskIsFull_data()
{
    QTest::addColumn<bool>("roster");
    QTest::addColumn<qint64>("room");
    QTest::newRow("roster, disk full") << true << qint64(0);
    QTest::newRow("roster, full part way") << true << qint64(5);
    QTest::newRow("questions, disk full") << false << qint64(0);
    QTest::newRow("questions, full part way") << false << qint64(5);
}

// A write that fails (full disk or quota) says so with the system's reason, and the old target
// stays whole: it is replaced in one step once the new one is written.
void TestScrambleTools::packersKeepOldTargetWhenDiskIsFull()
{
    QFETCH(bool, roster);
    QFETCH(qint64, room);
    QTemporaryDir dir;
    const QString target = dir.filePath(roster ? u"ks.db"_s : u"question1.sys"_s);
    writeFile(dir.filePath(roster ? u"ks.txt"_s : u"question1.txt"_s), "010101\tnew roster\r\n");
    writeFile(target, "old, whole");
    simulateDiskRoom(room);
    std::optional<LabError> failure;
    try {
        roster ? void(PackRoster(dir.path(), Key)) : PackQuestions(dir.path(), Key);
    } catch (const LabError &e) {
        failure = e;
    }
    simulateDiskRoom(-1);
    QVERIFY(failure);
    QCOMPARE(failure->kind(), ErrorKind::WriteFailed);
    QVERIFY2(failure->message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(failure->message()));
    QCOMPARE(readAll(target), QByteArray("old, whole"));
    // No temporary file is left beside it.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.filter(u".ks.db"_s).isEmpty() && left.filter(u".question"_s).isEmpty(),
             qPrintable(left.join(u' ')));
}

void TestScrambleTools::sourcesInAnyLetterCase()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"KS.TXT"_s), "010101\tA\r\n");
    writeFile(dir.filePath(u"Question2.TXT"_s), "two");
    PackRoster(dir.path(), Key);
    PackQuestions(dir.path(), Key);
    QCOMPARE(readAll(dir.filePath(u"ks.db"_s)), flip("010101\tA\r\n"));
    QCOMPARE(readAll(dir.filePath(u"question2.sys"_s)), flip("two"));
    // The missing ones are made under their usual spelling.
    QVERIFY(fileExists(dir.filePath(u"question1.txt"_s)));
    QVERIFY(!fileExists(dir.filePath(u"question2.txt"_s)));
}

void TestScrambleTools::sealChecksEveryFileFirst_data()
{
    QTest::addColumn<QString>("bad"); // what the third of five files is
    QTest::addColumn<int>("kind");
    QTest::newRow("read-only") << u"read-only"_s << int(ErrorKind::PathFileAccess);
    QTest::newRow("too large") << u"too large"_s << int(ErrorKind::Overflow);
    QTest::newRow("a link") << u"link"_s << int(ErrorKind::PathFileAccess);
    QTest::newRow("a pipe") << u"pipe"_s << int(ErrorKind::OpenFailed);
    QTest::newRow("txt.tmp a link to a file elsewhere")
        << u"txt.tmp"_s << int(ErrorKind::PathFileAccess);
}

// One file that cannot be sealed stops the run before any file changes, naming it.
void TestScrambleTools::sealChecksEveryFileFirst()
{
    QFETCH(QString, bad);
    QFETCH(int, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(u"outside"_s);
    writeFile(outside, "outside");
    CurrentFolder here(dir.path());
    QStringList names;
    for (int i = 1; i <= 5; ++i) {
        names << u"f%1.txt"_s.arg(i);
        writeFile(names.last(), "plain " + QByteArray::number(i));
    }
    QString failing = names[2];
    if (bad == u"read-only"_s) {
        ::chmod("f3.txt", 0444);
    } else if (bad == u"too large"_s) {
        writeFile(failing, QByteArray(32767, 'x'));
    } else if (bad == u"link"_s) {
        QFile::remove(failing);
        QVERIFY(QFile::link(outside, failing));
    } else if (bad == u"pipe"_s) {
        QFile::remove(failing);
        QCOMPARE(::mkfifo("f3.txt", 0644), 0);
    } else {
        failing = u"txt.tmp"_s;
        QVERIFY(QFile::link(outside, failing));
    }
    // Opening a pipe to read it would wait for a writer.
    const QByteArray third = bad == u"pipe"_s ? QByteArray() : readAll(u"f3.txt"_s);
    try {
        SealTextFiles(Key, [] {});
        QFAIL("sealed");
    } catch (const LabError &e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.item(), failing);
    }
    for (int i = 1; i <= 5; ++i) {
        if (i != 3)
            QCOMPARE(readAll(names[i - 1]), "plain " + QByteArray::number(i));
    }
    if (bad != u"pipe"_s)
        QCOMPARE(readAll(u"f3.txt"_s), third);
    QCOMPARE(readAll(outside), QByteArray("outside"));
    ::chmod("f3.txt", 0644);
}

// A failure that only shows while writing keeps every file whole and says which are sealed.
void TestScrambleTools::sealSaysWhatWasDoneWhenDiskIsFull()
{
    QTemporaryDir dir;
    CurrentFolder here(dir.path());
    writeFile(u"a.txt"_s, "x");
    writeFile(u"b.txt"_s, "y");
    const QStringList order = listEntries(QString(), u"*.txt"_s);
    writeFile(order[1], QByteArray(100, 'z'));
    simulateDiskRoom(10);
    std::optional<LabError> failure;
    try {
        SealTextFiles(Key, [] {});
    } catch (const LabError &e) {
        failure = e;
    }
    simulateDiskRoom(-1);
    QVERIFY(failure);
    QCOMPARE(failure->kind(), ErrorKind::WriteFailed);
    QVERIFY2(failure->message().contains(u"already sealed: "_s + order[0]),
             qPrintable(failure->message()));
    QCOMPARE(readAll(order[0]), flip(order[0] == u"a.txt"_s ? "x" : "y"));
    QCOMPARE(readAll(order[1]), QByteArray(100, 'z'));
}

using Files = QList<std::pair<QString, QByteArray>>;

void TestScrambleTools::successSaysWhatWasDone_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Files>("files");
    // The stdout lines; %1 is the folder.
    QTest::addColumn<QStringList>("lines");
    const QByteArray plain = "010101\t\xd5\xc5 \xc8\xfd\r\n";
    QTest::newRow("rosterpack three examinees")
        << u"rosterpack"_s << Files{{u"ks.txt"_s, "010101\tA\r\n010102\tB\r\n010103\tC\r\n"}}
        << QStringList{u"已写出%1/ks.db：名单共3行"_s};
    QTest::newRow("rosterpack blank lines not counted")
        << u"rosterpack"_s << Files{{u"ks.txt"_s, "\r\n010101\tA\r\n   \r\n010102\tB"}}
        << QStringList{u"已写出%1/ks.db：名单共2行"_s};
    QTest::newRow("rosterpack lines without a tab named")
        << u"rosterpack"_s << Files{{u"ks.txt"_s, "010101 A\r\n\r\n010102\tB\r\n010103,C\r\n"}}
        << QStringList{u"已写出%1/ks.db：名单共3行"_s,
                       u"其中2行没有制表符，不是考生行：第1、4行"_s};
    QTest::newRow("rosterpack at most five line numbers")
        << u"rosterpack"_s << Files{{u"ks.txt"_s, QByteArray("0101 A\r\n").repeated(7)}}
        << QStringList{u"已写出%1/ks.db：名单共7行"_s,
                       u"其中7行没有制表符，不是考生行：第1、2、3、4、5行等"_s};
    QTest::newRow("rosterpack empty roster") << u"rosterpack"_s << Files{{u"ks.txt"_s, ""}}
                                             << QStringList{u"已写出%1/ks.db：名单共0行"_s};
    const QString four = u"已写出question1.sys、question2.sys、question3.sys、question4.sys：%1"_s;
    QTest::newRow("questionpack all four") << u"questionpack"_s
                                           << Files{{u"question1.txt"_s, "1"},
                                                    {u"question2.txt"_s, "2"},
                                                    {u"question3.txt"_s, "3"},
                                                    {u"question4.txt"_s, "4"}}
                                           << QStringList{four};
    QTest::newRow("questionpack two missing")
        << u"questionpack"_s << Files{{u"question1.txt"_s, "1"}, {u"question2.txt"_s, "2"}}
        << QStringList{four, u"其中question3.sys、question4.sys为空（question3.txt、question4.txt"
                             u"没有内容）"_s};
    QTest::newRow("questionpack an empty file")
        << u"questionpack"_s
        << Files{{u"question1.txt"_s, ""},
                 {u"question2.txt"_s, "2"},
                 {u"question3.txt"_s, "3"},
                 {u"question4.txt"_s, "4"}}
        << QStringList{four, u"其中question1.sys为空（question1.txt没有内容）"_s};
    QTest::newRow("textseal plain files sealed")
        << u"textseal"_s << Files{{u"a.txt"_s, plain}, {u"b.txt"_s, "beta\r\n"}}
        << QStringList{u"转换了2个文件（加密）"_s};
    QTest::newRow("textseal sealed files restored")
        << u"textseal"_s << Files{{u"a.txt"_s, flip(plain)}, {u"b.txt"_s, flip("beta\r\n")}}
        << QStringList{u"转换了2个文件（还原）"_s};
    QTest::newRow("textseal half sealed")
        << u"textseal"_s
        << Files{{u"a.txt"_s, flip(plain)}, {u"b.txt"_s, "beta\r\n"}, {u"c.txt"_s, "c\r\n"}}
        << QStringList{u"转换了3个文件（加密2个，还原1个）"_s};
    QTest::newRow("textseal some tell nothing")
        << u"textseal"_s << Files{{u"a.txt"_s, plain}, {u"e.txt"_s, ""}}
        << QStringList{u"转换了2个文件（加密1个，1个无法判断）"_s};
    QTest::newRow("textseal no file tells")
        << u"textseal"_s << Files{{u"a.txt"_s, "alpha"}, {u"e.txt"_s, ""}}
        << QStringList{u"转换了2个文件"_s};
    QTest::newRow("textseal no text file")
        << u"textseal"_s << Files{{u"other.dat"_s, plain}} << QStringList{u"转换了0个文件"_s};
}

// A run that ends normally says what it wrote, on stdout with --batch (the window shows the
// same lines): the ks.db and how many roster lines, the four .sys and the empty ones, how
// many text files were sealed or restored.
void TestScrambleTools::successSaysWhatWasDone()
{
    QFETCH(QString, tool);
    QFETCH(Files, files);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    for (const auto &[name, bytes] : files)
        writeFile(dir.filePath(name), bytes);
    const labtest::ToolRun run = labtest::runTool(tool, {u"--batch"_s, u"--folder"_s, dir.path()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QStringList expected;
    for (const QString &line : lines)
        expected.append(line.contains(u"%1"_s) ? line.arg(dir.path()) : line);
    QCOMPARE(run.outLines(), expected);

    // The same lines from the jobs themselves.
    if (tool == u"rosterpack"_s) {
        QCOMPARE(RosterPackLines(PackRoster(dir.path(), Key)), expected);
    } else if (tool == u"questionpack"_s) {
        PackQuestions(dir.path(), Key);
        QCOMPARE(QuestionPackLines(dir.path(), DescribePackedQuestions(dir.path())), expected);
    } else {
        // The batch run turned every file round: a second run turns it back.
        CurrentFolder here(dir.path());
        SealCount before;
        const int count = SealTextFiles(
            Key, [] {}, &before);
        const SealCount after = CountSealState(Key);
        QCOMPARE(before.plain, after.sealed);
        QCOMPARE(before.sealed, after.plain);
        QCOMPARE(before.undecided, after.undecided);
        QCOMPARE(before.plain + before.sealed + before.undecided, count);
        for (const auto &[name, bytes] : files)
            QCOMPARE(readAll(dir.filePath(name)), bytes);
    }
}

QTEST_APPLESS_MAIN(TestScrambleTools)
#include "tst_scrambletools.moc"
