#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "SealState.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab;
using namespace lab::scramble;

namespace {

constexpr quint8 Key = BuiltInScrambleKey;

QByteArray flip(QByteArray bytes)
{
    for (char &c : bytes)
        c = char(quint8(c) ^ Key);
    return bytes;
}

// A roster line and a question in GBK, CR LF line ends.
const QByteArray Roster = "010001\t\xD5\xC5\xCE\xB0\r\n010002\t\xC0\xEE\xC4\xC8\r\n";
const QByteArray Question =
    "1. \xCF\xC2\xC1\xD0\xCB\xB5\xB7\xA8\xD5\xFD\xC8\xB7\xB5\xC4\xCA\xC7\r\n";

} // namespace

class TestSealState : public QObject
{
    Q_OBJECT
private slots:
    void textState_data();
    void textState();
    void folderStateAfterSealingAndRestoring();
};

void TestSealState::textState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::newRow("gbk roster") << Roster << int(TextState::Plain);
    QTest::newRow("sealed roster") << flip(Roster) << int(TextState::Sealed);
    QTest::newRow("gbk question") << Question << int(TextState::Plain);
    QTest::newRow("sealed question") << flip(Question) << int(TextState::Sealed);
    QTest::newRow("bare lf lines") << QByteArray("a\nb\n") << int(TextState::Plain);
    QTest::newRow("sealed ascii line") << flip("alpha\r\n") << int(TextState::Sealed);
    // A capital A seals to a line feed: the unscrambled CR LF still wins.
    QTest::newRow("sealed capital a") << flip("Alpha\r\n") << int(TextState::Sealed);
    // Lower-case letters stay printable when scrambled: without a line end nothing tells.
    QTest::newRow("ascii word") << QByteArray("alpha") << int(TextState::Undecided);
    QTest::newRow("empty") << QByteArray() << int(TextState::Undecided);
    // Neither reading is text: a control byte in both.
    QTest::newRow("binary") << QByteArray("\x01\x4A\x02", 3) << int(TextState::Undecided);
}

void TestSealState::textState()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QCOMPARE(int(lab::scramble::textState(bytes, Key)), state);
}

// The line the window shows follows the files through a sealing run and the restoring one.
void TestSealState::folderStateAfterSealingAndRestoring()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(SealStateText(CountSealState(Key)), u"状态：没有txt文件"_s);
    labtest::writeFile(u"ks.txt"_s, Roster);
    labtest::writeFile(u"question1.txt"_s, Question);
    labtest::writeFile(u"empty.txt"_s, {});
    QCOMPARE(SealStateText(CountSealState(Key)), u"状态：明文（2个文件，1个无法判断）"_s);
    SealTextFiles(Key, [] {});
    QCOMPARE(SealStateText(CountSealState(Key)), u"状态：已加密（2个文件，1个无法判断）"_s);
    labtest::writeFile(u"new.txt"_s, "added later\r\n");
    QCOMPARE(SealStateText(CountSealState(Key)),
             u"状态：部分加密（2个加密，1个明文，1个无法判断）"_s);
    QVERIFY(QFile::remove(u"new.txt"_s));
    QVERIFY(QFile::remove(u"empty.txt"_s));
    SealTextFiles(Key, [] {});
    QCOMPARE(SealStateText(CountSealState(Key)), u"状态：明文（2个文件）"_s);
    QCOMPARE(labtest::readAll(u"ks.txt"_s), Roster);
    labtest::writeFile(u"empty.txt"_s, {});
    QVERIFY(QFile::remove(u"ks.txt"_s));
    QVERIFY(QFile::remove(u"question1.txt"_s));
    QCOMPARE(SealStateText(CountSealState(Key)), u"状态：无法判断（1个文件）"_s);
    QDir::setCurrent(old);
}

QTEST_GUILESS_MAIN(TestSealState)
#include "tst_sealstate.moc"
