#pragma once

#include "AnsiText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Writes exam folders as the grader finds them after an exam: the answer keys beside it and,
// under result/, the answer folders that the staff unpacked and the mail folders they copied.
namespace lab::sample {

// Lines in the ANSI code page, each ended by carriage return and line feed.
using lab::ansiLines;

// Writes `plain` scrambled with `key`, as the exam workstation program does.
void writeScrambled(const QString &path, const QByteArray &plain, quint8 key);
// A file of exactly `size` bytes that begins with `start`; the rest is left as a hole, so
// that big pictures cost no disk space.
void writeSized(const QString &path, qint64 size, const QByteArray &start = {});
// Creates `path` and any missing parents.
void makeFolders(const QString &path);

// One entry an examinee saved: a file of `content`, grown to `size` bytes when size >= 0,
// or a folder.
struct SavedEntry
{
    QString name;
    QByteArray content;
    qint64 size = -1;
    bool folder = false;
};

enum class MailFolder { Missing, Empty, WithMail };

struct Examinee
{
    QString examNumber;
    QString name;
    QString pageLine = QStringLiteral("1 网页题");
    QString pictureLine = QStringLiteral("1 图片题");
    QString trueFalseLine;
    QString choiceLine;
    QString typingLine = QStringLiteral("85 字");
    QStringList emailLines;
    bool inPaperFolder = true;
    QList<SavedEntry> saved;
    MailFolder mail = MailFolder::Missing;
    // Written as answer.db / input.ans when set, in place of the lines above.
    QByteArray answerPlainOverride;
    bool writeAnswers = true;
    bool writeTyping = true;
    bool writeEmail = true;

    QString folderName() const { return examNumber + name; }
};

// An answer item: position 2 the paper set, 4 on the question, then the letter (or the mark
// "NULL" when `answer` is empty) and "+".
QString answerItem(QChar kind, int paperSet, int question, const QString &answer);

// The plain lines of answer.db and of input.ans.
QByteArray answerPlain(const Examinee &examinee);
QByteArray typingPlain(const Examinee &examinee);
// The four right lines of email.db for `domain`.
QStringList rightEmailLines(const QString &examNumber, const QString &domain);

// Writes result/<folder>/ with answer.db, input.ans, email.db and what was saved, and the
// mail folder result/<ExamNumber>/ as asked.
void writeExaminee(const QString &appFolder, const Examinee &examinee, quint8 key);

// Right answers of questions 1 to 10 of each paper set.
struct SampleKeys
{
    std::array<std::array<QChar, 10>, 3> trueFalse;
    std::array<std::array<QChar, 10>, 3> choice;
};
SampleKeys makeSampleKeys(quint32 seed);
// answer1.db and answer2.db as the exam's authors write them: separator lines, questions,
// options and "KEY=" lines.
void writeAnswerKeys(const QString &appFolder, const SampleKeys &keys);

// A whole exam for the grader in `appFolder`: keys and `count` examinees of every kind (right
// and wrong saves, answers in paper/ or not, mail folders with and without mail, a leftover
// archive in result/). Returns the examinees in the order they were written.
QList<Examinee> makeSampleExam(const QString &appFolder, int count, quint32 seed = 1);

} // namespace lab::sample
