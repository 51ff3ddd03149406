/*
 * Runs the grading of objective answers and typing, and the reading of question numbers, on a
 * sample examinee written to a temporary directory. The usual path is examinee() for the record,
 * writeExaminee() for its files, MakePlainCopy() for the readable answer.tmp, then the call under
 * test inside failureOf(), which reports a failure as a kind and, where asked, a place.
 * GradeTyping() differs in taking the key itself and leaving input.tmp behind. Grading results are
 * compared with the raw bytes of check.xls, including the cells already written when a row is
 * expected to fail.
 */
#include "ObjectiveGrade.h"
#include "TestSupport.h"

#include "FileSystem.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

#include <QTemporaryDir>

using namespace lab;
using namespace lab::check;
using namespace lab::check::test;

namespace {

// Has to be the same in writeExaminee() and in the call that makes the plain copy, or the copy
// would not match the text written.
constexpr quint8 Key = 'K';

AnswerKeys testKeys()
{
    AnswerKeys keys;
    // The arguments are paper set, question and right answer. The gaps matter as much as the
    // entries: set 2 has no true/false key, so "J2_1T+" has nothing to match and earns 0.
    keys.TrueFalseKey.store(1, 1, QStringLiteral("T"), {});
    keys.TrueFalseKey.store(1, 2, QStringLiteral("F"), {});
    keys.TrueFalseKey.store(1, 12, QStringLiteral("T"), {});
    keys.TrueFalseKey.store(1, 200, QStringLiteral("F"), {});
    keys.TrueFalseKey.store(3, 1, QStringLiteral("F"), {});
    keys.ChoiceKey.store(1, 1, QStringLiteral("B"), {});
    keys.ChoiceKey.store(1, 2, QStringLiteral("L"), {});
    keys.ChoiceKey.store(2, 7, QStringLiteral("D"), {});
    return keys;
}

// An examinee whose answer.tmp lines are given; the other files as the workstation leaves them.
sample::Examinee examinee(const QString &trueFalse, const QString &choice)
{
    sample::Examinee e;
    e.examNumber = QStringLiteral("010101");
    e.name = QStringLiteral("张三");
    e.trueFalseLine = trueFalse;
    e.choiceLine = choice;
    return e;
}

} // namespace

class TestObjective : public QObject
{
    Q_OBJECT
private slots:
    void gradeObjectiveAnswers_data();
    void gradeObjectiveAnswers();
    void typing_data();
    void typing();
    void questionNumbers_data();
    void questionNumbers();
    void plainCopyReplacesOlder_data();
    void plainCopyReplacesOlder();
    void missingAnswerFile();
};

void TestObjective::gradeObjectiveAnswers_data()
{
    QTest::addColumn<QString>("trueFalse");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("where");

    QString tenRight;
    for (int i = 0; i < 10; ++i)
        tenRight += QStringLiteral("J1_1T+");
    // A cell is the mark and a tab. True/false cells come first, then a blank cell, then the
    // choice cells and a second blank cell, so an empty choice line still leaves two blank cells
    // at the end.
    QTest::newRow("ten right") << tenRight << QString()
                               << QStringLiteral("1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t \t \t")
                               << NoFailure << QString();
    QTest::newRow("right and wrong")
        << QStringLiteral("J1_1T+J1_2T+J1_12T+J1_200F+J3_1F+") << QStringLiteral("X1_1B+X1_1C+")
        << QStringLiteral("1\t0\t1\t1\t1\t \t1\t0\t \t") << NoFailure << QString();
    QTest::newRow("twelve items") << tenRight + QStringLiteral("J1_2F+J1_2T+") << QString()
                                  << QStringLiteral("1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t0\t \t \t")
                                  << NoFailure << QString();
    QTest::newRow("short lines give no cells")
        << QStringLiteral("J1_1T") << QStringLiteral("X1_1B") << QStringLiteral(" \t \t")
        << NoFailure << QString();
    // Five characters left over end the line, because the shortest item, "J1_1T+", has six. The
    // choice line shows that characters are counted, not bytes: its five Chinese ones take more
    // than five bytes in the file.
    QTest::newRow("trailing text of five ignored")
        << QStringLiteral("J1_1T+abcde") << QStringLiteral("X1_1B+末尾五个字")
        << QStringLiteral("1\t \t1\t \t") << NoFailure << QString();
    QTest::newRow("unanswered true/false")
        << QStringLiteral("J1_1NULL+J1_12NULL+") << QString() << QStringLiteral("0\t0\t \t \t")
        << NoFailure << QString();
    // The expected marks fit a comparison with the last character before the plus, which for NULL
    // is L. Question 2 has key L and gets 1; question 1 has key B and gets 0.
    QTest::newRow("unanswered choice matches key L")
        << QString() << QStringLiteral("X1_2NULL+X1_1NULL+") << QStringLiteral(" \t1\t0\t \t")
        << NoFailure << QString();
    QTest::newRow("lower-case choice never matches")
        << QString() << QStringLiteral("X1_1b+") << QStringLiteral(" \t0\t \t") << NoFailure
        << QString();
    QTest::newRow("key only in another paper set")
        << QStringLiteral("J2_1T+") << QStringLiteral("X1_7D+X2_7D+")
        << QStringLiteral("0\t \t0\t1\t \t") << NoFailure << QString();
    QTest::newRow("lower-case t with one digit is too short")
        << QStringLiteral("J1_1T+J1_1t+") << QString() << QStringLiteral("1\t")
        << int(ErrorKind::InvalidArgument) << QStringLiteral("line 8, item 2 \"J1_1t+\"");
    // The result fits an item that ends in neither T nor F being treated like NULL, with four
    // characters taken off the end. From "100t" that leaves nothing, which reads as question 0 and
    // lies outside the range; "1t" in the row above has only two characters to take four from.
    QTest::newRow("lower-case t with three digits reads question 0")
        << QStringLiteral("J1_100t+") << QString() << QString()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("line 8, item 1 \"J1_100t+\"");
    // Seven characters are too many to be ignored as trailing text, yet no plus ends the item, so
    // the place reports it as empty.
    QTest::newRow("no plus in a long rest")
        << QStringLiteral("J1_1TTT") << QString() << QString() << int(ErrorKind::InvalidArgument)
        << QStringLiteral("line 8, item 1 \"\"");
    QTest::newRow("paper set 4") << QStringLiteral("J1_1T+J4_1T+") << QString()
                                 << QStringLiteral("1\t") << int(ErrorKind::SubscriptOutOfRange)
                                 << QStringLiteral("line 8, item 2 \"J4_1T+\"");
    QTest::newRow("paper set tested before question")
        << QStringLiteral("J0_999T+") << QString() << QString()
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("line 8, item 1 \"J0_999T+\"");
    // Question 200 is accepted in an earlier row and 201 is refused, which sets the upper limit.
    // The true/false cell and the blank after it are already written when the choice line fails.
    QTest::newRow("question 201 in the choice line")
        << QStringLiteral("J1_1T+") << QStringLiteral("X1_201A+") << QStringLiteral("1\t \t")
        << int(ErrorKind::SubscriptOutOfRange) << QStringLiteral("line 9, item 1 \"X1_201A+\"");
    QTest::newRow("question beyond 16 bits")
        << QStringLiteral("J1_99999T+") << QString() << QString() << int(ErrorKind::Overflow)
        << QStringLiteral("line 8, item 1 \"J1_99999T+\"");
}

void TestObjective::gradeObjectiveAnswers()
{
    QFETCH(QString, trueFalse);
    QFETCH(QString, choice);
    QFETCH(QString, cells);
    QFETCH(int, failure);
    QFETCH(QString, where);

    QTemporaryDir dir;
    const sample::Examinee e = examinee(trueFalse, choice);
    const QString folder = joinPath(dir.path(), QStringLiteral("result/") + e.folderName());
    sample::writeExaminee(dir.path(), e, Key);
    MakePlainCopy(folder, QStringLiteral("answer.db"), QStringLiteral("answer.tmp"), Key);
    const QString sheetPath = joinPath(dir.path(), QStringLiteral("check.xls"));
    QString item;
    const AnswerKeys keys = testKeys();
    const int got = failureOf(
        [&] {
            // The writer lives only inside the lambda, so it is destroyed before the sheet is read
            // back, even when the grading fails.
            SheetWriter sheet(sheetPath);
            GradeObjectiveAnswers(folder, keys, sheet);
        },
        &item);
    QCOMPARE(got, failure);
    if (failure != NoFailure)
        QVERIFY2(item.startsWith(joinPath(folder, QStringLiteral("answer.tmp"))) &&
                     item.endsWith(where),
                 qPrintable(item));
    QCOMPARE(labtest::readAll(sheetPath), sheetBytes(cells));
}

void TestObjective::typing_data()
{
    QTest::addColumn<QString>("line3");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("failure");
    // The count is the text before the first space. It is written with a blank where a minus sign
    // would stand and another after it, so 85 becomes " 85 " and -3 becomes "-3 ".
    QTest::newRow("count and text")
        << QStringLiteral("85 字 正确率98%") << QStringLiteral(" 85 \t") << NoFailure;
    QTest::newRow("fraction kept")
        << QStringLiteral("12.5 字") << QStringLiteral(" 12.5 \t") << NoFailure;
    // The first space is at the very start, so the text before it is empty and counts as 0 instead
    // of failing.
    QTest::newRow("leading space")
        << QStringLiteral(" 85 字") << QStringLiteral(" 0 \t") << NoFailure;
    QTest::newRow("negative") << QStringLiteral("-3 字") << QStringLiteral("-3 \t") << NoFailure;
    QTest::newRow("no space") << QStringLiteral("85") << QString()
                              << int(ErrorKind::InvalidArgument);
}

void TestObjective::typing()
{
    QFETCH(QString, line3);
    QFETCH(QString, cell);
    QFETCH(int, failure);

    QTemporaryDir dir;
    sample::Examinee e = examinee({}, {});
    e.typingLine = line3;
    sample::writeExaminee(dir.path(), e, Key);
    const QString folder = joinPath(dir.path(), QStringLiteral("result/") + e.folderName());
    const QString sheetPath = joinPath(dir.path(), QStringLiteral("check.xls"));
    QString item;
    QCOMPARE(failureOf(
                 [&] {
                     SheetWriter sheet(sheetPath);
                     GradeTyping(folder, Key, sheet);
                 },
                 &item),
             failure);
    QCOMPARE(labtest::readAll(sheetPath), sheetBytes(cell));
    QCOMPARE(labtest::readAll(joinPath(folder, QStringLiteral("input.tmp"))),
             sample::typingPlain(e));
    if (failure != NoFailure)
        QCOMPARE(item, joinPath(folder, QStringLiteral("input.tmp, line 3")));
}

void TestObjective::questionNumbers_data()
{
    QTest::addColumn<QString>("line5");
    QTest::addColumn<QString>("line6");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("failure");
    QTest::newRow("plain") << QStringLiteral("3 网页题") << QStringLiteral("10 图片题") << 3 << 10
                           << NoFailure;
    QTest::newRow("not range-tested")
        << QStringLiteral("0 x") << QStringLiteral("-7 x") << 0 << -7 << NoFailure;
    // Halves go to the even neighbour. Rounding them up would give 3 and 4, so 2.5 is the value
    // that tells the two rules apart.
    QTest::newRow("rounded half to even")
        << QStringLiteral("2.5 x") << QStringLiteral("3.5 x") << 2 << 4 << NoFailure;
    QTest::newRow("page line without space") << QStringLiteral("3") << QStringLiteral("1 x") << 0
                                             << 0 << int(ErrorKind::InvalidArgument);
    QTest::newRow("picture beyond 16 bits")
        << QStringLiteral("1 x") << QStringLiteral("40000 x") << 0 << 0 << int(ErrorKind::Overflow);
}

void TestObjective::questionNumbers()
{
    QFETCH(QString, line5);
    QFETCH(QString, line6);
    QFETCH(int, page);
    QFETCH(int, picture);
    QFETCH(int, failure);

    QTemporaryDir dir;
    sample::Examinee e = examinee({}, {});
    e.pageLine = line5;
    e.pictureLine = line6;
    sample::writeExaminee(dir.path(), e, Key);
    const QString folder = joinPath(dir.path(), QStringLiteral("result/") + e.folderName());
    MakePlainCopy(folder, QStringLiteral("answer.db"), QStringLiteral("answer.tmp"), Key);
    QuestionNumbers numbers;
    QCOMPARE(failureOf([&] { numbers = ReadQuestionNumbers(folder); }), failure);
    if (failure == NoFailure) {
        QCOMPARE(int(numbers.page), page);
        QCOMPARE(int(numbers.picture), picture);
    }
}

void TestObjective::plainCopyReplacesOlder_data()
{
    QTest::addColumn<int>("olderSize"); // -1: no earlier copy
    QTest::addColumn<int>("offset");    // older size relative to the new copy
    // Only the sign of olderSize is used; the old file is as long as the new plain text plus
    // offset. With 5000 it leaves a tail that writing over the start alone would not remove.
    QTest::newRow("no earlier copy") << -1 << 0;
    QTest::newRow("shorter") << 0 << -50;
    QTest::newRow("same length, other bytes") << 0 << 0;
    QTest::newRow("longer") << 0 << 5000;
}

// A plain copy from an earlier run must leave neither its tail nor any of its bytes behind.
void TestObjective::plainCopyReplacesOlder()
{
    QFETCH(int, olderSize);
    QFETCH(int, offset);
    QTemporaryDir dir;
    const sample::Examinee e = examinee(QStringLiteral("J1_1T+"), QStringLiteral("X1_1B+"));
    sample::writeExaminee(dir.path(), e, Key);
    const QString folder = joinPath(dir.path(), QStringLiteral("result/") + e.folderName());
    const QString plainPath = joinPath(folder, QStringLiteral("answer.tmp"));
    const QByteArray plain = sample::answerPlain(e);
    if (olderSize >= 0)
        labtest::writeFile(plainPath, QByteArray(plain.size() + offset, 'x'));
    const PlainCopy copy =
        MakePlainCopy(folder, QStringLiteral("answer.db"), QStringLiteral("answer.tmp"), Key);
    QCOMPARE(labtest::readAll(plainPath), plain);
    QCOMPARE(copy.path, plainPath);
    QCOMPARE(copy.bytes, plain);
}

void TestObjective::missingAnswerFile()
{
    QTemporaryDir dir;
    sample::Examinee e = examinee({}, {});
    e.writeAnswers = false;
    sample::writeExaminee(dir.path(), e, Key);
    const QString folder = joinPath(dir.path(), QStringLiteral("result/") + e.folderName());
    // Although no answers were written, this call has to leave an answer.db and an empty
    // answer.tmp in the folder, as the next two checks demand. Grading then fails by reading past
    // the end, not on a missing file.
    MakePlainCopy(folder, QStringLiteral("answer.db"), QStringLiteral("answer.tmp"), Key);
    QVERIFY(fileExists(joinPath(folder, QStringLiteral("answer.db"))));
    QCOMPARE(labtest::readAll(joinPath(folder, QStringLiteral("answer.tmp"))), QByteArray());
    const QString sheetPath = joinPath(dir.path(), QStringLiteral("check.xls"));
    QString item;
    QCOMPARE(failureOf(
                 [&] {
                     SheetWriter sheet(sheetPath);
                     GradeObjectiveAnswers(folder, testKeys(), sheet);
                 },
                 &item),
             int(ErrorKind::InputPastEnd));
    QCOMPARE(item, joinPath(folder, QStringLiteral("answer.tmp")));
}

// No application object is created, so the code tested here cannot rely on an event loop or a
// QCoreApplication.
QTEST_APPLESS_MAIN(TestObjective)
#include "tst_objective.moc"
