/*
 * Checks ScrambleCopy, which copies a file while XORing each byte with a one-byte key, and
 * LoadScrambleKey, which takes that key from a setting file in a folder. Each test writes its
 * inputs into a fresh temporary folder, calls the function and compares the bytes left on disk.
 * Failures arrive as LabError and are checked by kind and by item, the path the user is told
 * about.
 */
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lab;

using labtest::readAll;
using labtest::writeFile;

namespace {

// Passes the length along, so a zero byte in the list is kept and does not end the array.
QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}

// Works on its own copy, so the caller's bytes stay plain. The same call undoes itself, as x ^ key
// ^ key is x.
QByteArray xorAll(QByteArray bytes, quint8 key)
{
    for (char &c : bytes)
        c = char(quint8(c) ^ key);
    return bytes;
}

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT
private slots:
    void byteResults_data();
    void byteResults();
    void sizeLimits_data();
    void sizeLimits();
    void missingSourceIsCreatedEmpty();
    void twiceGivesThePlainFileBack();
    void unwritableTargetNamesTheTarget();
    void pipeIsRefusedNotWaitedOn();
    void keySetting_data();
    void keySetting();
    void keySettingFailureNamesFileAsSpelt();
};

void TestCodec::byteResults_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("dropSpaces");
    QTest::addColumn<QByteArray>("oldTarget");
    QTest::addColumn<QByteArray>("expected");
    // Expected bytes are computed from the constant, so the rows stay right if the built-in key
    // changes.
    const char k = char(BuiltInScrambleKey);
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray();
    QTest::newRow("key byte becomes 0")
        << QByteArray(1, k) << false << QByteArray() << QByteArray(1, '\0');
    QTest::newRow("0 becomes key byte")
        << QByteArray(1, '\0') << false << QByteArray() << QByteArray(1, k);
    // The space is judged in the plain source, before the XOR: a b gives two bytes, not three.
    QTest::newRow("a space b, spaces dropped")
        << QByteArray("a b") << true << QByteArray() << bytes({char('a' ^ k), char('b' ^ k)});
    QTest::newRow("a space b, spaces kept") << QByteArray("a b") << false << QByteArray()
                                            << bytes({char('a' ^ k), char(' ' ^ k), char('b' ^ k)});
    QTest::newRow("roster line without spaces keeps its length")
        << QByteArray("010203\t\xd5\xc5\xc3\xf7\r\n") << true << QByteArray()
        << xorAll(QByteArray("010203\t\xd5\xc5\xc3\xf7\r\n"), BuiltInScrambleKey);
    // The two a1 bytes are the full-width space in GBK. Of the six source bytes only the one
    // between tab and CR is left out.
    QTest::newRow("only byte 32 is a space: tab, CR, LF, full-width space stay")
        << QByteArray("\t \r\n\xa1\xa1") << true << QByteArray()
        << xorAll(QByteArray("\t\r\n\xa1\xa1"), BuiltInScrambleKey);
    // The target shrinks from 100 bytes to 2, so writing over the old content without truncating
    // would leave 98 bytes of z.
    QTest::newRow("longer old target leaves no trace")
        << QByteArray("ab") << false << QByteArray(100, 'z')
        << bytes({char('a' ^ k), char('b' ^ k)});
}

void TestCodec::byteResults()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, dropSpaces);
    QFETCH(QByteArray, oldTarget);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("in.txt"));
    const QString dst = dir.filePath(QStringLiteral("out.db"));
    writeFile(src, source);
    // An empty oldTarget stands for no target file at all, so those rows also check that the
    // target is created.
    if (!oldTarget.isEmpty())
        writeFile(dst, oldTarget);
    ScrambleCopy(src, dst, dropSpaces, BuiltInScrambleKey);
    QCOMPARE(readAll(dst), expected);
    // The source is read again after the copy to show that it was left as it was.
    QCOMPARE(readAll(src), source);
}

void TestCodec::sizeLimits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<int>("targetSize");
    // The three outcomes differ in what is left behind. 32766 bytes copy without an error, 32767
    // bytes are all written before the exception, and from 32768 on the target is emptied and gets
    // nothing. Callers therefore cannot conclude from an Overflow that the target is empty.
    QTest::newRow("32766: copied, no error") << 32766 << false << 32766;
    QTest::newRow("32767: copied in full, then overflow") << 32767 << true << 32767;
    QTest::newRow("32768: overflow before any byte") << 32768 << true << 0;
    QTest::newRow("40000: overflow before any byte") << 40000 << true << 0;
}

void TestCodec::sizeLimits()
{
    QFETCH(int, size);
    QFETCH(bool, overflow);
    QFETCH(int, targetSize);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("big.txt"));
    const QString dst = dir.filePath(QStringLiteral("big.db"));
    QByteArray source(size, 'x');
    // The last byte differs from the rest, so a copy that has the right size but a wrong final
    // byte is noticed.
    source[size - 1] = 'y';
    writeFile(src, source);
    // Gives the target content beforehand, so that in the rows expecting size 0 it has to be
    // emptied and not just left alone.
    writeFile(dst, QByteArray("old content"));
    bool thrown = false;
    try {
        ScrambleCopy(src, dst, false, BuiltInScrambleKey);
    } catch (const LabError &e) {
        thrown = true;
        QCOMPARE(e.kind(), ErrorKind::Overflow);
        QCOMPARE(e.item(), src);
    }
    // Compared outside the catch, so both an overflow that does not come and one that should not
    // come fail the row.
    QCOMPARE(thrown, overflow);
    const QByteArray target = readAll(dst);
    QCOMPARE(target.size(), targetSize);
    if (targetSize > 0)
        QCOMPARE(target, xorAll(source, BuiltInScrambleKey));
}

void TestCodec::missingSourceIsCreatedEmpty()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("none.txt"));
    const QString dst = dir.filePath(QStringLiteral("none.db"));
    writeFile(dst, QByteArray("stale"));
    // No exception is expected for a missing source: it is created with length 0 and the copy goes
    // on, which wipes the stale target.
    ScrambleCopy(src, dst, false, BuiltInScrambleKey);
    QVERIFY(fileExists(src));
    QCOMPARE(fileLength(src), 0);
    QCOMPARE(readAll(dst), QByteArray());
}

void TestCodec::twiceGivesThePlainFileBack()
{
    QTemporaryDir dir;
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                  c = dir.filePath(QStringLiteral("c"));
    writeFile(a, every);
    // Spaces have to be kept for the way back to work: dropping them would lose byte 32 in the
    // first pass. Byte 0, for example, becomes 0x5a in b and 0 again in c.
    ScrambleCopy(a, b, false, 0x5a);
    QCOMPARE(readAll(b), xorAll(every, 0x5a));
    ScrambleCopy(b, c, false, 0x5a);
    QCOMPARE(readAll(c), every);
}

void TestCodec::unwritableTargetNamesTheTarget()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("in.txt"));
    writeFile(src, QByteArray("x"));
    // Just the folder of the target is missing; the source is readable, so naming the source in
    // the error would mislead.
    const QString dst = dir.filePath(QStringLiteral("no-such-folder/out.db"));
    try {
        ScrambleCopy(src, dst, false, BuiltInScrambleKey);
        QFAIL("a target in a missing folder was written");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::PathNotFound);
        QCOMPARE(e.item(), dst);
    }
}

// A pipe under the source's or the target's name fails at once instead of holding the tool.
void TestCodec::pipeIsRefusedNotWaitedOn()
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.txt"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    writeFile(plain, QByteArray("x"));
    // The first pair has the pipe as source, the second as target. Both must report the pipe,
    // whichever side it is on.
    for (const auto &[source, target] :
         {std::pair{pipe, dir.filePath(QStringLiteral("out.db"))}, std::pair{plain, pipe}}) {
        try {
            ScrambleCopy(source, target, false, BuiltInScrambleKey);
            QFAIL("a pipe was copied");
        } catch (const LabError &e) {
            QCOMPARE(e.kind(), ErrorKind::OpenFailed);
            QCOMPARE(e.item(), pipe);
        }
    }
}

void TestCodec::keySetting_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("valid");
    // The empty array means that keySetting writes no file, so this row covers a missing file and
    // not an empty one.
    QTest::newRow("no file: built-in key") << QByteArray() << int(BuiltInScrambleKey) << true;
    QTest::newRow("other entries only")
        << QByteArray("Other=1\r\n") << int(BuiltInScrambleKey) << true;
    QTest::newRow("one character") << QByteArray("ScrambleKey=z\r\n") << int('z') << true;
    QTest::newRow("spaces around") << QByteArray("ScrambleKey = Q \r\n") << int('Q') << true;
    QTest::newRow("padded value") << QByteArray("ScrambleKey=  Q  \r\n") << int('Q') << true;
    // In the rows that are not valid the key 0 is only a filler: the call has to throw before any
    // comparison counts.
    QTest::newRow("two characters") << QByteArray("ScrambleKey=ab\r\n") << 0 << false;
    // An entry that is present but empty is an error; the built-in key steps in only when the
    // entry is absent.
    QTest::newRow("empty") << QByteArray("ScrambleKey=\r\n") << 0 << false;
    // c4 e3 is one character on screen, but the key must be a single byte in the code page.
    QTest::newRow("a Chinese character is two bytes")
        << QByteArray("ScrambleKey=\xc4\xe3\r\n") << 0 << false;
}

void TestCodec::keySetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, key);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    if (!ini.isEmpty())
        writeFile(dir.filePath(QString::fromLatin1(ScrambleSettingFile)), ini);
    try {
        QCOMPARE(int(LoadScrambleKey(dir.path())), key);
        // Reached only when no exception came, so a bad setting that is accepted fails here.
        QVERIFY(valid);
    } catch (const LabError &e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::InvalidArgument);
        // Checks the end of the path only, as the folder is a temporary one.
        QVERIFY(e.item().endsWith(QLatin1String("scramble.ini")));
    }
}

// A setting file found in another letter case is named as it is spelt on disk.
void TestCodec::keySettingFailureNamesFileAsSpelt()
{
    QTemporaryDir dir;
    // The error has to name the file found in the folder, not the lower-case name that was looked
    // for.
    writeFile(dir.filePath(QStringLiteral("SCRAMBLE.INI")), "ScrambleKey=ab\r\n");
    try {
        LoadScrambleKey(dir.path());
        QFAIL("a two-character key was taken");
    } catch (const LabError &e) {
        QCOMPARE(e.kind(), ErrorKind::InvalidArgument);
        QCOMPARE(e.item(), dir.filePath(QStringLiteral("SCRAMBLE.INI")));
    }
}

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
