#pragma once

#include "SealState.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace lab::scramble {

inline constexpr char RosterSource[] = "ks.txt";
inline constexpr char RosterTarget[] = "ks.db";

struct QuestionPair
{
    const char *source;
    const char *target;
};
inline constexpr std::array<QuestionPair, 4> QuestionPairs{{
    {"question1.txt", "question1.sys"},
    {"question2.txt", "question2.sys"},
    {"question3.txt", "question3.sys"},
    {"question4.txt", "question4.sys"},
}};

inline constexpr char SealPattern[] = "*.txt";
inline constexpr char SealWorkFile[] = "txt.tmp";
inline constexpr int SealListCapacity = 200;

// What a roster run wrote: the ks.db and the roster's lines, as the roster reader of the
// suite sees them.
struct RosterPackResult
{
    QString target;              // the ks.db written
    qsizetype lines = 0;         // the lines that hold something (blank lines not counted)
    QList<qsizetype> withoutTab; // the numbers of those lines that have no tab
};

// `folder`/ks.txt to `folder`/ks.db, scrambled, every space byte left out.
RosterPackResult PackRoster(const QString &folder, quint8 key);

// What a roster run says it did, one line each (the window's result text, the batch's stdout):
// "已写出<ks.db>：名单共N行", and, where some lines have no tab and so name no examinee,
// "其中M行没有制表符，不是考生行：第a、b行".
QStringList RosterPackLines(const RosterPackResult &result);

// question1.txt … question4.txt of `folder` to question1.sys … question4.sys, in that order.
void PackQuestions(const QString &folder, quint8 key);

// What a question run wrote: the four .sys in pair order, and those that are empty (their
// question file was missing and created empty, or empty).
struct QuestionPackResult
{
    QStringList targets;
    QStringList empty;
};

// Reads back what PackQuestions left in `folder`: the four targets and which of them are empty.
QuestionPackResult DescribePackedQuestions(const QString &folder);

// What a question run says it did, one line each: "已写出question1.sys、…、question4.sys：
// <folder>", and where some are empty "其中为空：question3.sys（question3.txt没有内容）…".
QStringList QuestionPackLines(const QString &folder, const QuestionPackResult &result);

// Seals every listed "*.txt" file of the current folder in place and returns how many.
// `yield` runs after each listed name and after each sealed file. More than 200 names throw
// SubscriptOutOfRange before any file is touched. Each file is replaced in one rename by its
// scrambled copy "txt.tmp", so it is always either whole and old or whole and new. `before`,
// when given, receives how the files looked before the run (SealState.h): a plain file is now
// sealed, a sealed one restored.
int SealTextFiles(quint8 key, const std::function<void()> &yield, SealCount *before = nullptr);

// textseal works in the current folder; a folder given on the command line becomes current
// first. Throws PathNotFound naming it when it cannot be entered.
void EnterSealFolder(const QString &folder, bool given);

// "转换了N个文件".
QString SealResultText(int count);
// "转换了N个文件" and what the run did with them: "（加密）" when every file was plain,
// "（还原）" when every one was sealed, else the counts ("（加密2个，还原1个）"), with the
// files whose state told nothing ("1个无法判断"); just "转换了N个文件" where none told.
QString SealResultText(int count, const SealCount &before);

} // namespace lab::scramble
