#pragma once

#include <QString>

#include <array>

namespace lab::check {

// The right answers of one kind of question, by paper set (1 to 3) and question (1 to 200):
// one character, upper case for letters, or empty where no key was given.
class KeyMatrix
{
public:
    // Throws SubscriptOutOfRange naming `where` for a place outside the matrix; the paper set
    // is tested first.
    const QString &at(int set, int question, const QString &where) const;
    void store(int set, int question, const QString &key, const QString &where);

private:
    static void checkPlace(int set, int question, const QString &where);
    std::array<QString, 3 * 200> m_keys;
};

struct AnswerKeys
{
    KeyMatrix TrueFalseKey;
    KeyMatrix ChoiceKey;
};

// Reads answer1.db (true/false) and then answer2.db (choice) from `appFolder`. Throws
// FileNotFound for a missing file, SubscriptOutOfRange for an entry outside the matrices and
// Overflow for a question number too large, each naming the file and line.
AnswerKeys LoadAnswerKeys(const QString &appFolder);

} // namespace lab::check
