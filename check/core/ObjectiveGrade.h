#pragma once

#include "AnswerKeys.h"

#include <QString>

namespace lab {
class SheetWriter;
}

namespace lab::check {

// Writes the plain form of answerFolder/scrambledName to answerFolder/plainName. A missing
// scrambled file is created empty; a file of 32767 bytes or more throws Overflow.
void MakePlainCopy(const QString &answerFolder, const QString &scrambledName,
                   const QString &plainName, quint8 key);

// Grades lines 8 and 9 of answerFolder/answer.tmp and appends to `sheet`, cell by cell: the
// true/false cells, a subtotal cell, the choice cells, a subtotal cell. Throws InputPastEnd,
// InvalidArgument (an item too short for its form), Overflow or SubscriptOutOfRange naming
// the file, line and item; the cells of the items before stay written.
void GradeObjectiveAnswers(const QString &answerFolder, const AnswerKeys &keys,
                           SheetWriter &sheet);

// The typing count of line 3 of input.tmp, fractions kept. Throws InputPastEnd, or
// InvalidArgument when the line holds no space.
double ReadTypingCount(const QString &plainPath);

// Makes input.tmp from input.ans and appends the typing count as a number cell.
void GradeTyping(const QString &answerFolder, quint8 key, SheetWriter &sheet);

struct QuestionNumbers {
    qint16 page = 0;
    qint16 picture = 0;
};

// The page and picture question numbers of lines 5 and 6 of answer.tmp, not range-tested.
// Throws InputPastEnd, InvalidArgument (a line without a space) or Overflow.
QuestionNumbers ReadQuestionNumbers(const QString &answerFolder);

} // namespace lab::check
