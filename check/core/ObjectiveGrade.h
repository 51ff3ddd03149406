#pragma once

#include "FileSystem.h"

#include "AnswerKeys.h"

#include <QByteArray>
#include <QString>

namespace lab {
class SheetWriter;
}

namespace lab::check {

// A plain copy as it was written: its path and its bytes, so that the graders read it without
// opening it again.
struct PlainCopy
{
    QString path;
    QByteArray bytes;
    // The examinee's own file it was made from (answer.db for answer.tmp), where known: a
    // fault in the copy's lines is a fault of that file.
    QString source = {};
};

// Writes the plain form of answerFolder/scrambledName to answerFolder/plainName and returns
// it. A missing scrambled file is created empty; a file of 32768 bytes or more throws Overflow
// with the plain copy emptied, one of exactly 32767 bytes throws Overflow once it is copied.
// Open/write failures throw naming the file concerned. With writeNothing the plain copy is
// only made in memory: no file is created or written, and the same failures are met.
PlainCopy MakePlainCopy(const FolderRef &answerFolder, const QString &scrambledName,
                        const QString &plainName, quint8 key, bool writeNothing = false);

// Grades lines 8 and 9 of answer.tmp and appends to `sheet`, cell by cell: the true/false
// cells, a subtotal cell, the choice cells, a subtotal cell. Throws InputPastEnd,
// InvalidArgument (an item too short for its form), Overflow or SubscriptOutOfRange naming
// the file, line and item; the cells of the items before stay written.
void GradeObjectiveAnswers(const PlainCopy &answers, const AnswerKeys &keys, SheetWriter &sheet);
// The same, reading answerFolder/answer.tmp.
void GradeObjectiveAnswers(const QString &answerFolder, const AnswerKeys &keys, SheetWriter &sheet);

// The typing count of line 3 of input.tmp, fractions kept. Throws InputPastEnd, or
// InvalidArgument when the line holds no space.
double ReadTypingCount(const PlainCopy &typing);

// Makes input.tmp from input.ans (in memory only with writeNothing) and appends the typing
// count as a number cell.
void GradeTyping(const FolderRef &answerFolder, quint8 key, SheetWriter &sheet,
                 bool writeNothing = false);

struct QuestionNumbers
{
    qint16 page = 0;
    qint16 picture = 0;
};

// The page and picture question numbers of lines 5 and 6 of answer.tmp, not range-tested.
// Throws InputPastEnd, InvalidArgument (a line without a space) or Overflow.
QuestionNumbers ReadQuestionNumbers(const PlainCopy &answers);
// The same, reading answerFolder/answer.tmp.
QuestionNumbers ReadQuestionNumbers(const QString &answerFolder);

} // namespace lab::check
