/*
 * Exercises the file layer on real temporary folders: matching and listing names, attributes and
 * lengths, names in mixed encodings, and copying or replacing files under failure. One small
 * folder is built before the first test and shared by the listing, attribute and missing-entry
 * tests, while tests that create or damage files work in a folder of their own. A function ending
 * in _data fills a table, and its partner then runs once per row. Failures are expected as
 * LabError, whose kind, item or message is compared. Two switches, for disk room and for unnamed
 * files, outlast a single call, so the tests that turn them put them back.
 */
#include "FileSystem.h"
#include "LabError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace lab;

namespace {
// Creates the file, or empties an existing one, and writes the content; the default leaves a file
// of length 0. The QFile closes on return, so the bytes are in place for the caller's next step. A
// failed QVERIFY here returns from this helper only: the test is marked failed, but its caller
// runs on.
void touch(const QString &path, const QByteArray &content = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

// The slots run in the order declared, after initTestCase. Whoever adds an entry to the shared
// folder must take it out again, because later tests compare exact lists and counts.
class TestFileSystem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void patterns_data();
    void patterns();
    void listingFilters_data();
    void listingFilters();
    void listingKeepsFileSystemOrder();
    void listingCarriesAttributesAndLengths();
    void attributes_data();
    void attributes();
    void missingEntries();
    void folders();
    void names_data();
    void names();
    void gbkNamedEntries();
    void letterCase_data();
    void letterCase();
    void writesCheckedToTheEnd_data();
    void writesCheckedToTheEnd();
    void unlistableFolder();
    void replaceRefusesWhatItMayNotWrite_data();
    void replaceRefusesWhatItMayNotWrite();
    void killedReplacementLeavesNothing_data();
    void killedReplacementLeavesNothing();
    void oneFailureForANonFile_data();
    void oneFailureForANonFile();

private:
    QTemporaryDir m_dir;
    // Path of the shared folder without a slash at its end; the tests add the slash themselves.
    QString m_root;
};

// Builds seven entries that differ in one property at a time: letter case, no suffix, a leading
// dot, no write permission, being a folder. Adding one here changes the lists in
// listingFilters_data and the count of nine in listingCarriesAttributesAndLengths.
void TestFileSystem::initTestCase()
{
    m_root = m_dir.path();
    touch(m_root + u"/a.txt"_s);
    touch(m_root + u"/B.TXT"_s);
    // Contents of 5 and 3 bytes beside empty files let the length comparisons tell entries apart.
    touch(m_root + u"/noext"_s, "12345");
    touch(m_root + u"/.hidden.txt"_s, "123");
    touch(m_root + u"/ro.txt"_s);
    ::chmod(QFile::encodeName(m_root + u"/ro.txt"_s).constData(), 0444);
    // A folder that ends in .txt shows that the listing filters by kind as well as by name:
    // "*.txt" must leave it out unless folders are asked for.
    QDir(m_root).mkdir(u"sub.txt"_s);
    QDir(m_root).mkdir(u".hid"_s);
}

void TestFileSystem::patterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // "*.*" stands for every name, as on DOS, so the dot in it is not required.
    QTest::newRow("*.* takes a name without dot") << u"noext"_s << u"*.*"_s << true;
    QTest::newRow("*.txt") << u"a.txt"_s << u"*.txt"_s << true;
    QTest::newRow("letter case does not matter") << u"B.TXT"_s << u"*.txt"_s << true;
    QTest::newRow("nor in the stem") << u"ABC.eml"_s << u"a?c.EML"_s << true;
    QTest::newRow("only ASCII letters fold") << u"Ä.txt"_s << u"ä.txt"_s << false;
    QTest::newRow("? is one character") << u"ab.eml"_s << u"a?.eml"_s << true;
    QTest::newRow("? is not zero characters") << u"a.eml"_s << u"a?.eml"_s << false;
    QTest::newRow("brackets are plain") << u"[1].txt"_s << u"[1].txt"_s << true;
    QTest::newRow("Chinese name") << u"张三.eml"_s << u"*.eml"_s << true;
    // The pattern must cover the name to its end: ".txt" occurs in a.txt.bak, but ".bak" is left
    // over.
    QTest::newRow("suffix must end the name") << u"a.txt.bak"_s << u"*.txt"_s << false;
}

void TestFileSystem::patterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesPattern(name, pattern), matches);
}

// The include value adds kinds to the plain files and does not select only those kinds. Asking for
// hidden entries therefore still returns a.txt, and asking for folders still returns the files.
void TestFileSystem::listingFilters_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("include");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain files, read-only included")
        << u"*.txt"_s << Attr::Normal << QStringList{u"B.TXT"_s, u"a.txt"_s, u"ro.txt"_s};
    QTest::newRow("hidden files on request")
        << u"*.txt"_s << Attr::Hidden
        << QStringList{u".hidden.txt"_s, u"B.TXT"_s, u"a.txt"_s, u"ro.txt"_s};
    // Neither .hid nor .hidden.txt appears, since the hidden bit is not asked for; "." and ".."
    // do, although they too begin with a dot.
    QTest::newRow("folders on request, with . and ..")
        << u"*.*"_s << Attr::Directory
        << QStringList{u"."_s,     u".."_s,     u"B.TXT"_s,  u"a.txt"_s,
                       u"noext"_s, u"ro.txt"_s, u"sub.txt"_s};
    // With only one of the two bits .hid would stay out, as it is both a folder and hidden.
    QTest::newRow("a hidden folder needs both")
        << u".h*"_s << (Attr::Directory | Attr::Hidden) << QStringList{u".hid"_s, u".hidden.txt"_s};
}

void TestFileSystem::listingFilters()
{
    QFETCH(QString, pattern);
    QFETCH(int, include);
    QFETCH(QStringList, names);
    QStringList got = listEntries(m_root, pattern, include);
    // The listing comes in the file system's order, which differs between machines, so both sides
    // are sorted before they are compared.
    got.sort();
    names.sort();
    QCOMPARE(got, names);
}

// The files are created as 0, 37, 74, 10 and so on (3 * 37 = 111, less 101), 40 distinct numbers
// out of numeric order. QDirIterator reports them unsorted, and the listing must give that same
// sequence, so sorting inside listEntries would show here.
void TestFileSystem::listingKeepsFileSystemOrder()
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        touch(dir.filePath(QString::number((i * 37) % 101) + u".eml"_s));
    QStringList raw;
    QDirIterator it(dir.path(), {u"*.eml"_s}, QDir::Files);
    while (it.hasNext())
        raw.append(it.nextFileInfo().fileName());
    QCOMPARE(listEntries(dir.path(), u"*.eml"_s), raw);
    // A folder that does not exist lists as empty without an error; one that exists but may not be
    // read throws, as unlistableFolder checks.
    QCOMPARE(listEntries(dir.filePath(u"missing"_s), u"*.*"_s), QStringList());
}

// What the listing's one look tells of an entry is what looking at it by name tells.
void TestFileSystem::listingCarriesAttributesAndLengths()
{
    const int all = Attr::Hidden | Attr::System | Attr::Directory;
    const QList<ListedEntry> entries = listEntriesWithInfo(m_root, u"*.*"_s, all);
    QStringList names;
    for (const ListedEntry &entry : entries) {
        names.append(entry.name);
        const QString path = m_root + u'/' + entry.name;
        QCOMPARE(entry.attributes, entryAttributes(path));
        // Sizes are compared for files only; nothing is required of the size listed for a folder.
        if (!(entry.attributes & Attr::Directory))
            QCOMPARE(entry.size, fileLength(path));
    }
    QCOMPARE(names, listEntries(m_root, u"*.*"_s, all));
    // The seven entries made by initTestCase, plus "." and "..".
    QCOMPARE(names.size(), 9);
    QVERIFY(listEntriesWithInfo(m_root + u"/missing"_s, u"*.*"_s, all).isEmpty());

    // Without sizes, the same entries and kinds from an open folder; a plain file's length is
    // left to whoever needs it, and a link is still looked at.
    const FileHandle folder(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(folder.isOpen());
    // The link is made after the first listing, which is why the second one must be longer by
    // exactly one.
    QVERIFY(::symlink("a.txt", QFile::encodeName(m_root + u"/link.txt"_s).constData()) == 0);
    // The reference is given the descriptor's number, so the handle has to stay open for as long
    // as the reference is used.
    const FolderRef ref(m_root, folder.get());
    const QList<ListedEntry> light = listEntriesWithInfo(ref, u"*.*"_s, all, false);
    // Removed before the comparisons, so that a failing one cannot leave the link in the shared
    // folder for later tests.
    QVERIFY(::unlink(QFile::encodeName(m_root + u"/link.txt"_s).constData()) == 0);
    QCOMPARE(light.size(), entries.size() + 1);
    for (const ListedEntry &entry : light) {
        // The link no longer exists here, so only what the listing recorded can be checked, with
        // no lookup by name. The 5 is the length of its target text "a.txt"; the file it points to
        // is empty and would give 0.
        if (entry.name == u"link.txt"_s) {
            QVERIFY(entry.link);
            QCOMPARE(entry.size, qint64(5)); // the link's own length
            continue;
        }
        // The read-only bit is masked on both sides: the listing without sizes is not held to
        // report it, so ro.txt may differ there.
        QCOMPARE(entry.attributes & ~Attr::ReadOnly,
                 entryAttributes(ref, entry.name) & ~Attr::ReadOnly);
        if (entry.attributes & Attr::Directory)
            continue;
        // -1 marks a length that was not looked up, distinct from 0 for an empty file. Asking for
        // it later through the open folder must give the same answer as asking by path.
        QCOMPARE(entry.size, qint64(-1));
        QCOMPARE(fileLength(ref, entry.name), fileLength(m_root + u'/' + entry.name));
    }
}

void TestFileSystem::attributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::newRow("plain file") << u"a.txt"_s << 0;
    QTest::newRow("read-only file") << u"ro.txt"_s << Attr::ReadOnly;
    QTest::newRow("hidden file") << u".hidden.txt"_s << Attr::Hidden;
    QTest::newRow("folder") << u"sub.txt"_s << Attr::Directory;
    QTest::newRow("hidden folder") << u".hid"_s << (Attr::Directory | Attr::Hidden);
    // The leading dot of "." does not make it hidden.
    QTest::newRow("the folder itself") << u"."_s << Attr::Directory;
}

void TestFileSystem::attributes()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QCOMPARE(entryAttributes(m_root + QLatin1Char('/') + name), value);
    // The same by name inside the folder, by its path and relative to it once open.
    QCOMPARE(entryAttributes(FolderRef(m_root), name), value);
    const FileHandle folder(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY));
    QCOMPARE(entryAttributes(FolderRef(m_root, folder.get()), name), value);
}

// A missing entry throws, whether it is asked for by path or relative to an open folder. QFAIL
// returns from the test at once, so a call that wrongly succeeds never reaches the checks below
// it.
void TestFileSystem::missingEntries()
{
    try {
        entryAttributes(m_root + u"/gone"_s);
        QFAIL("no error");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
    }
    QVERIFY_THROWS_EXCEPTION(LabError, fileLength(m_root + u"/gone/x"_s));
    const FileHandle folder(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY));
    try {
        fileLength(FolderRef(m_root, folder.get()), u"gone"_s);
        QFAIL("no error");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
        // The item is the full path, although the lookup was made with the bare name inside the
        // open folder.
        QCOMPARE(e.item(), m_root + u"/gone"_s);
    }
    // Length 0 is a valid answer for an empty file and is not mixed up with a missing one.
    QCOMPARE(fileLength(m_root + u"/a.txt"_s), 0);
}

void TestFileSystem::folders()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(u"email"_s);
    makeFolder(sub);
    try {
        makeFolder(sub);
        QFAIL("an existing folder was created again");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QCOMPARE(e.item(), sub);
    }
    // Only the last level is created: "a" does not exist, so "a/b" is refused with a different
    // kind than a folder that is already there.
    try {
        makeFolder(dir.filePath(u"a/b"_s));
        QFAIL("two levels were created");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathNotFound);
    }
    // The length 3 is given because the content begins with a zero byte, at which a plain C string
    // would end. The byte 0xff is not valid text in UTF-8, so a copy that converted text would
    // show.
    touch(dir.filePath(u"src"_s), QByteArray("\x00\x01\xff", 3));
    copyFile(dir.filePath(u"src"_s), sub + u"/dst"_s);
    QFile copied(sub + u"/dst"_s);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("\x00\x01\xff", 3));
    // Backslashes become slashes, and the leading one serves as the separator, so no double slash
    // appears.
    QCOMPARE(joinPath(u"/x"_s, u"\\result\\a"_s), u"/x/result/a"_s);
}

void TestFileSystem::names_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("010001.txt") << u"010001.txt"_s;
    QTest::newRow("UTF-8") << QByteArray("010001张伟") << u"010001张伟"_s;
    // 0xD5 opens a two-byte UTF-8 sequence, but 0xC5 cannot continue it, so the bytes are not
    // UTF-8 and are shown as GBK.
    QTest::newRow("GBK") << QByteArray("010001\xd5\xc5\xce\xb0") << u"010001张伟"_s;
    // A GBK trail byte may be ASCII ("@" here): the part decodes as a whole.
    QTest::newRow("GBK with an ASCII trail byte") << QByteArray("\x81\x40x") << u"丂x"_s;
    // The encoding is chosen for each part of a path separately; one choice for the whole path
    // would garble one of the two.
    QTest::newRow("UTF-8 folder, GBK file") << QByteArray("张伟/\xd5\xc5.txt") << u"张伟/张.txt"_s;
    QTest::newRow("outside the basic plane") << QByteArray("\xf0\x9f\x98\x80") << u"😀"_s;
}

// A name keeps its bytes through the text the tools hold it in, and shows decoded.
void TestFileSystem::names()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString name = nameFromBytes(bytes);
    // The round trip must be exact, or a listed file could not be opened again under the name held
    // for it.
    QCOMPARE(nameBytes(name), bytes);
    QCOMPARE(shownName(name), shown);
    // Control characters are spelt out as visible escapes, so a name with a line break still shows
    // on one line.
    QCOMPARE(shownItem(name + u"\n\t\x01"_s), shown + u"\\n\\t\\x01"_s);
}

// A GBK-named file is listed, opened, measured and shown like any other.
void TestFileSystem::gbkNamedEntries()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The name is put together as bytes and handed straight to the system, so creating the file
    // does not depend on the name conversion being tested.
    const QByteArray raw = folder + "/\xd5\xc5\xc8\xfd.eml";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    ::close(fd);
    const QStringList listed = listEntries(dir.path(), u"*.EML"_s);
    QCOMPARE(listed.size(), 1);
    const QString path = joinPath(dir.path(), listed[0]);
    QCOMPARE(readWholeFile(path), QByteArray("abc"));
    QCOMPARE(fileLength(path), 3);
    QCOMPARE(shownName(listed[0]), u"张三.eml"_s);
    // The extra "x" names a file that does not exist. The message must show the decoded name,
    // while the path behind it still carries the original bytes.
    try {
        readWholeFile(path + u"x"_s);
        QFAIL("opened a missing file");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
        QVERIFY2(e.message().endsWith(u"/张三.emlx"_s), qPrintable(e.message()));
    }
    QCOMPARE(::unlink(raw.constData()), 0);
}

// The name looked for is userdata.rec throughout; the rows differ in what is present. A slash at
// the end marks a folder to create and is cut off before mkdir.
void TestFileSystem::letterCase_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("found");
    QTest::newRow("exact") << QStringList{u"userdata.rec"_s} << u"userdata.rec"_s;
    QTest::newRow("as the window spells it") << QStringList{u"Userdata.rec"_s} << u"Userdata.rec"_s;
    QTest::newRow("capitals") << QStringList{u"USERDATA.REC"_s} << u"USERDATA.REC"_s;
    QTest::newRow("exact spelling wins")
        << QStringList{u"USERDATA.REC"_s, u"userdata.rec"_s} << u"userdata.rec"_s;
    QTest::newRow("a folder too") << QStringList{u"UserData.Rec/"_s} << u"UserData.Rec"_s;
    // The name present is one letter short, so it does not match. The caller then gets the
    // expected spelling back and can name that in its failure.
    QTest::newRow("missing: the expected spelling")
        << QStringList{u"userdata.re"_s} << u"userdata.rec"_s;
}

void TestFileSystem::letterCase()
{
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir dir;
    for (const QString &name : present) {
        if (name.endsWith(u'/'))
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        else
            touch(dir.filePath(name));
    }
    QCOMPARE(findEntry(dir.path(), u"userdata.rec"_s), dir.filePath(found));
    QString spelt;
    const int fd = openIn(dir.path(), u"userdata.rec"_s, O_RDONLY, true, &spelt);
    QCOMPARE(spelt, found);
    // Opening succeeds exactly when some spelling is present. USERDATA.REC differs from the
    // expected name, so it was found; in the missing row the expected name is returned but not
    // present, so no descriptor may come back.
    QCOMPARE(fd >= 0, found != u"userdata.rec"_s || present.contains(found));
    if (fd >= 0)
        ::close(fd);
    // A wildcard in a fixed name is that character, not a pattern.
    QCOMPARE(findEntry(dir.path(), u"*"_s), dir.filePath(u"*"_s));
    // As a pattern this would match USERDATA.REC in the row with capitals; as a plain name it
    // matches nothing and comes back unchanged.
    QCOMPARE(findEntry(dir.path(), u"?SERDATA.REC"_s), dir.filePath(u"?SERDATA.REC"_s));
}

void TestFileSystem::writesCheckedToTheEnd_data()
{
    // Bytes the simulated disk still takes; -1 sets no limit. The copy is 16000 bytes long, so
    // room for 10 fails after a part has been written.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("whole");
    QTest::newRow("room for it") << qint64(-1) << true;
    QTest::newRow("disk full at once") << qint64(0) << false;
    QTest::newRow("disk full part way") << qint64(10) << false;
}

// A copy that cannot be written whole fails with the system's reason and leaves the old
// target whole; nothing half-written stays behind.
void TestFileSystem::writesCheckedToTheEnd()
{
    QFETCH(qint64, room);
    QFETCH(bool, whole);
    QTemporaryDir dir;
    const QByteArray content(16000, 'n');
    touch(dir.filePath(u"src"_s), content);
    touch(dir.filePath(u"dst"_s), "old");
    simulateDiskRoom(room);
    // The failure is kept and examined later, so that the disk limit is lifted first on both
    // outcomes.
    std::optional<LabError> failure;
    try {
        copyFile(dir.filePath(u"src"_s), dir.filePath(u"dst"_s));
    } catch (const LabError &e) {
        failure = e;
    }
    simulateDiskRoom(-1);
    QCOMPARE(!failure, whole);
    QFile dst(dir.filePath(u"dst"_s));
    QVERIFY(dst.open(QIODevice::ReadOnly));
    QCOMPARE(dst.readAll(), whole ? content : QByteArray("old"));
    if (failure) {
        QCOMPARE(failure->kind(), ErrorKind::WriteFailed);
        // The expected reason is taken from strerror, so the check holds in whatever language the
        // system words it.
        QVERIFY2(failure->message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(failure->message()));
    }
    // Hidden entries are included, so a temporary file under a dotted name would be seen too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"dst"_s, u"src"_s}));
}

void TestFileSystem::unlistableFolder()
{
    // Root passes over permission bits, so the refusal could not be brought about.
    if (::geteuid() == 0)
        QSKIP("root lists every folder");
    QTemporaryDir dir;
    const QString sub = dir.filePath(u"ornel"_s);
    QVERIFY(QDir(dir.path()).mkdir(u"ornel"_s));
    // The file goes in while the folder is still open to its user. Mode 0300 then allows writing
    // and entering but not reading the list of names.
    touch(sub + u"/a.eml"_s);
    ::chmod(QFile::encodeName(sub).constData(), 0300);
    try {
        listEntries(sub, u"*.eml"_s);
        QFAIL("an unlistable folder listed as empty");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QCOMPARE(e.item(), sub);
    }
    ::chmod(QFile::encodeName(sub).constData(), 0700);
    // With the permission back the same call finds the file, so the failure came from the mode
    // alone. The temporary folder can also be emptied again only now.
    QCOMPARE(listEntries(sub, u"*.eml"_s), QStringList{u"a.eml"_s});
}

void TestFileSystem::replaceRefusesWhatItMayNotWrite_data()
{
    QTest::addColumn<QString>("target");  // what stands under the name replaced
    QTest::addColumn<QString>("message"); // %1: the name
    QTest::newRow("a link to a file")
        << u"link"_s << u"Path/File access error: %1 (a symbolic link, not followed)"_s;
    QTest::newRow("a link to nowhere")
        << u"dangling link"_s << u"Path/File access error: %1 (a symbolic link, not followed)"_s;
    QTest::newRow("a folder") << u"folder"_s << u"Path/File access error: %1 (Is a directory)"_s;
    QTest::newRow("a pipe") << u"fifo"_s << u"Cannot open file: %1 (not a regular file)"_s;
    QTest::newRow("a file its user may not write")
        << u"read-only file"_s << u"Cannot open file: %1 (Permission denied)"_s;
}

// Nothing is written through a link, into a folder's place, or over a file its user may not
// write: each is refused before anything is written, and all stays as it was.
void TestFileSystem::replaceRefusesWhatItMayNotWrite()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"ks.db"_s);
    const QByteArray nameBytes = QFile::encodeName(name);
    touch(dir.filePath(u"elsewhere"_s), "kept");
    // Both link targets are relative and so lie inside the temporary folder: one is a file with
    // known content, the other does not exist. The root check comes after the other kinds, so root
    // skips only the read-only row.
    if (target == u"link"_s)
        QCOMPARE(::symlink("elsewhere", nameBytes.constData()), 0);
    else if (target == u"dangling link"_s)
        QCOMPARE(::symlink("nowhere", nameBytes.constData()), 0);
    else if (target == u"folder"_s)
        QVERIFY(QDir(dir.path()).mkdir(u"ks.db"_s));
    else if (target == u"fifo"_s)
        QCOMPARE(::mkfifo(nameBytes.constData(), 0644), 0);
    else if (::geteuid() == 0)
        QSKIP("root may write any file");
    else {
        touch(name, "old");
        QCOMPARE(::chmod(nameBytes.constData(), 0444), 0);
    }
    // Taken once the obstacle is in place, so anything the refused replacement leaves behind makes
    // a difference.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    try {
        replaceFile(name, "new");
        QFAIL("replaced");
    } catch (const LabError &e) {
        QCOMPARE(e.message(), message.arg(name));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    // Following the first link would have overwritten this file; following the dangling one would
    // have created "nowhere".
    QFile elsewhere(dir.filePath(u"elsewhere"_s));
    QVERIFY(elsewhere.open(QIODevice::ReadOnly));
    QCOMPARE(elsewhere.readAll(), QByteArray("kept"));
    QVERIFY(!QFile::exists(dir.filePath(u"nowhere"_s)));
}

void TestFileSystem::killedReplacementLeavesNothing_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("written unnamed") << true;
    QTest::newRow("no unnamed files: a hidden name") << false;
}

// A replacement killed at any moment leaves the old file whole or the new one, and at most
// what the next replacement of the same file removes: no temporary file stays for good.
void TestFileSystem::killedReplacementLeavesNothing()
{
    QFETCH(bool, unnamed);
    simulateNoUnnamedFiles(!unnamed);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"question1.sys"_s);
    // A mebibyte each gives the kill a chance to land in the middle of a write. Each content
    // repeats a single letter, so a mixture or a shortened file equals neither.
    const QByteArray oldBytes(1 << 20, 'o'), newBytes(1 << 20, 'n');
    replaceFile(name, oldBytes);
    // A leftover of the kind a replacement makes, as a killed run of the named form leaves it.
    touch(dir.filePath(u".question1.sys.Ab3dE9"_s), "half");
    // Not of that kind: kept.
    touch(dir.filePath(u".question1.sys.notes"_s), "mine");
    // The waits grow from 2 ms to 46 ms (2000 + 4000 * 11 microseconds), so the twelve kills hit
    // different moments of the work.
    for (int kill = 0; kill < 12; ++kill) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child replaces the file without pause and is ended by the signal, so it does not go
        // on into the rest of the test.
        if (child == 0) {
            for (;;)
                replaceFile(name, newBytes);
        }
        ::usleep(useconds_t(2000 + 4000 * kill));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting until the child is gone makes sure that nobody is still writing when the file is
        // read.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        QVERIFY(now == oldBytes || now == newBytes);
    }
    // This undisturbed replacement does the clearing up that the final list checks: the planted
    // .Ab3dE9 file and anything the killed children left must be gone, while the notes file stays.
    replaceFile(name, oldBytes);
    simulateNoUnnamedFiles(false);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u".question1.sys.notes"_s, u"question1.sys"_s}));
}

void TestFileSystem::oneFailureForANonFile_data()
{
    QTest::addColumn<QString>("kind"); // what stands where a file is read or written
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << u"folder"_s << u"Path/File access error: %1 (Is a directory)"_s;
    QTest::newRow("pipe") << u"fifo"_s << u"Cannot open file: %1 (not a regular file)"_s;
}

// A folder or a pipe where a file is expected gives the same failure whether the file is
// read, checked before a write, or replaced.
void TestFileSystem::oneFailureForANonFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"answer.db"_s);
    if (kind == u"folder"_s)
        QVERIFY(QDir(dir.path()).mkdir(u"answer.db"_s));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0644), 0);
    // Gives the message of the LabError thrown by the step, or an empty string when it throws
    // none, so a step that wrongly succeeds does not match the expected text.
    const auto failureOf = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const LabError &e) {
            return e.message();
        }
        return QString();
    };
    const QString expected = message.arg(name);
    // Nobody opens the other end of the pipe, so an ordinary blocking open would wait without end;
    // these calls have to refuse it instead of hanging.
    QCOMPARE(failureOf([&] { readWholeFile(name); }), expected);
    QCOMPARE(failureOf([&] { openRegularFile(name, OpenAt{-1, {}, false}); }), expected);
    QCOMPARE(failureOf([&] { checkOutputFile(name); }), expected);
    QCOMPARE(failureOf([&] { replaceFile(name, "x"); }), expected);
}

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
