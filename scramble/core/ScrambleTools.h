#pragma once

#include <QString>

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

// `folder`/ks.txt to `folder`/ks.db, scrambled, every space byte left out.
void PackRoster(const QString &folder, quint8 key);

// question1.txt … question4.txt of `folder` to question1.sys … question4.sys, in that order.
void PackQuestions(const QString &folder, quint8 key);

// Seals every listed "*.txt" file of the current folder in place and returns how many.
// `yield` runs after each listed name and after each sealed file. More than 200 names throw
// SubscriptOutOfRange before any file is touched. Each file is replaced in one rename by its
// scrambled copy "txt.tmp", so it is always either whole and old or whole and new.
int SealTextFiles(quint8 key, const std::function<void()> &yield);

// textseal works in the current folder; a folder given on the command line becomes current
// first. Throws PathNotFound naming it when it cannot be entered.
void EnterSealFolder(const QString &folder, bool given);

// "转换了N个文件".
QString SealResultText(int count);

} // namespace lab::scramble
