#include "FileSystem.h"
#include "LabError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lab;

namespace {
void touch(const QString &path, const QByteArray &content = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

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

private:
    QTemporaryDir m_dir;
    QString m_root;
};

void TestFileSystem::initTestCase()
{
    m_root = m_dir.path();
    touch(m_root + u"/a.txt"_qs);
    touch(m_root + u"/B.TXT"_qs);
    touch(m_root + u"/noext"_qs, "12345");
    touch(m_root + u"/.hidden.txt"_qs, "123");
    touch(m_root + u"/ro.txt"_qs);
    ::chmod(QFile::encodeName(m_root + u"/ro.txt"_qs).constData(), 0444);
    QDir(m_root).mkdir(u"sub.txt"_qs);
    QDir(m_root).mkdir(u".hid"_qs);
}

void TestFileSystem::patterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("*.* takes a name without dot") << u"noext"_qs << u"*.*"_qs << true;
    QTest::newRow("*.txt") << u"a.txt"_qs << u"*.txt"_qs << true;
    QTest::newRow("letter case does not matter") << u"B.TXT"_qs << u"*.txt"_qs << true;
    QTest::newRow("nor in the stem") << u"ABC.eml"_qs << u"a?c.EML"_qs << true;
    QTest::newRow("only ASCII letters fold") << u"Ä.txt"_qs << u"ä.txt"_qs << false;
    QTest::newRow("? is one character") << u"ab.eml"_qs << u"a?.eml"_qs << true;
    QTest::newRow("? is not zero characters") << u"a.eml"_qs << u"a?.eml"_qs << false;
    QTest::newRow("brackets are plain") << u"[1].txt"_qs << u"[1].txt"_qs << true;
    QTest::newRow("Chinese name") << u"张三.eml"_qs << u"*.eml"_qs << true;
    QTest::newRow("suffix must end the name") << u"a.txt.bak"_qs << u"*.txt"_qs << false;
}

void TestFileSystem::patterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesPattern(name, pattern), matches);
}

void TestFileSystem::listingFilters_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("include");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain files, read-only included")
        << u"*.txt"_qs << Attr::Normal << QStringList{u"B.TXT"_qs, u"a.txt"_qs, u"ro.txt"_qs};
    QTest::newRow("hidden files on request")
        << u"*.txt"_qs << Attr::Hidden
        << QStringList{u".hidden.txt"_qs, u"B.TXT"_qs, u"a.txt"_qs, u"ro.txt"_qs};
    QTest::newRow("folders on request, with . and ..")
        << u"*.*"_qs << Attr::Directory
        << QStringList{u"."_qs,     u".."_qs,     u"B.TXT"_qs,  u"a.txt"_qs,
                       u"noext"_qs, u"ro.txt"_qs, u"sub.txt"_qs};
    QTest::newRow("a hidden folder needs both") << u".h*"_qs << (Attr::Directory | Attr::Hidden)
                                                << QStringList{u".hid"_qs, u".hidden.txt"_qs};
}

void TestFileSystem::listingFilters()
{
    QFETCH(QString, pattern);
    QFETCH(int, include);
    QFETCH(QStringList, names);
    QStringList got = listEntries(m_root, pattern, include);
    got.sort();
    names.sort();
    QCOMPARE(got, names);
}

void TestFileSystem::listingKeepsFileSystemOrder()
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        touch(dir.filePath(QString::number((i * 37) % 101) + u".eml"_qs));
    QStringList raw;
    QDirIterator it(dir.path(), {u"*.eml"_qs}, QDir::Files);
    while (it.hasNext())
        raw.append(it.nextFileInfo().fileName());
    QCOMPARE(listEntries(dir.path(), u"*.eml"_qs), raw);
    QCOMPARE(listEntries(dir.filePath(u"missing"_qs), u"*.*"_qs), QStringList());
}

// What the listing's one look tells of an entry is what looking at it by name tells.
void TestFileSystem::listingCarriesAttributesAndLengths()
{
    const int all = Attr::Hidden | Attr::System | Attr::Directory;
    const QList<ListedEntry> entries = listEntriesWithInfo(m_root, u"*.*"_qs, all);
    QStringList names;
    for (const ListedEntry &entry : entries) {
        names.append(entry.name);
        const QString path = m_root + u'/' + entry.name;
        QCOMPARE(entry.attributes, entryAttributes(path));
        if (!(entry.attributes & Attr::Directory))
            QCOMPARE(entry.size, fileLength(path));
    }
    QCOMPARE(names, listEntries(m_root, u"*.*"_qs, all));
    QCOMPARE(names.size(), 9);
    QVERIFY(listEntriesWithInfo(m_root + u"/missing"_qs, u"*.*"_qs, all).isEmpty());
}

void TestFileSystem::attributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::newRow("plain file") << u"a.txt"_qs << 0;
    QTest::newRow("read-only file") << u"ro.txt"_qs << Attr::ReadOnly;
    QTest::newRow("hidden file") << u".hidden.txt"_qs << Attr::Hidden;
    QTest::newRow("folder") << u"sub.txt"_qs << Attr::Directory;
    QTest::newRow("hidden folder") << u".hid"_qs << (Attr::Directory | Attr::Hidden);
    QTest::newRow("the folder itself") << u"."_qs << Attr::Directory;
}

void TestFileSystem::attributes()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QCOMPARE(entryAttributes(m_root + QLatin1Char('/') + name), value);
}

void TestFileSystem::missingEntries()
{
    try {
        entryAttributes(m_root + u"/gone"_qs);
        QFAIL("no error");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
    }
    QVERIFY_THROWS_EXCEPTION(LabError, fileLength(m_root + u"/gone/x"_qs));
    QCOMPARE(fileLength(m_root + u"/a.txt"_qs), 0);
}

void TestFileSystem::folders()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(u"email"_qs);
    makeFolder(sub);
    try {
        makeFolder(sub);
        QFAIL("an existing folder was created again");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QCOMPARE(e.item(), sub);
    }
    try {
        makeFolder(dir.filePath(u"a/b"_qs));
        QFAIL("two levels were created");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathNotFound);
    }
    touch(dir.filePath(u"src"_qs), QByteArray("\x00\x01\xff", 3));
    copyFile(dir.filePath(u"src"_qs), sub + u"/dst"_qs);
    QFile copied(sub + u"/dst"_qs);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(joinPath(u"/x"_qs, u"\\result\\a"_qs), u"/x/result/a"_qs);
}

QTEST_APPLESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
