/*
 * Makes plain copies of an examinee's scrambled answer and typing files and turns their lines into
 * sheet cells and question numbers. A PlainCopy carries the bytes along with the paths, so the
 * parsing works in memory. One reader moves forward through a copy, so lines have to be taken in
 * ascending order. The reading steps run inside readingCopy, which adds the line and the
 * examinee's own file to a failure.
 */
#include "ObjectiveGrade.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

namespace lab::check {

namespace {

// What is left of an answer line once it is this short holds no item.
constexpr qsizetype LeftoverLength = 5;
// Positions within an item, counted from 1.
constexpr qsizetype PaperSetPosition = 2;
constexpr qsizetype QuestionStart = 4;
// Characters of an item besides its question number: answered, and with a four-character
// mark in place of the answer letter.
constexpr qsizetype AnsweredOverhead = 5;
constexpr qsizetype UnansweredOverhead = 8;

// The source is only named here, not opened; it is there for readingCopy to put into a failure.
PlainCopy readPlainCopy(const QString &answerFolder, const char *plainName, const char *sourceName)
{
    const QString path = joinPath(answerFolder, QString::fromLatin1(plainName));
    return PlainCopy{path, readWholeFile(path),
                     joinPath(answerFolder, QString::fromLatin1(sourceName))};
}

// Runs `body`, which reads `copy`: a failure it throws names line `line` of the copy (where it
// names no line yet) and the examinee's file the copy was made from.
template <typename Body> decltype(auto) readingCopy(const PlainCopy &copy, int line, Body &&body)
{
    try {
        // The callers pass 0 while they skip lines, when no single line can be named beforehand.
        if (line > 0)
            return atLineOf(copy.path, line, body);
        return body();
    } catch (LabError &error) {
        if (error.examineeFile().isEmpty() && !copy.source.isEmpty())
            error.madeFrom(copy.source);
        // A bare throw passes on the same object, so the source added above stays with it.
        throw;
    }
}

enum class LineKind { TrueFalse, Choice };

// Cells are appended as the items are met, so a failure in a later item leaves the earlier cells
// in the sheet.
void gradeAnswerLine(const QString &line, LineKind kind, const KeyMatrix &keys,
                     const QString &lineWhere, SheetWriter &sheet)
{
    QStringView rest(line);
    int itemNumber = 0;
    while (rest.size() > LeftoverLength) {
        ++itemNumber;
        // The position counts from 1, so the item keeps its closing "+". With no "+" left it is 0
        // and the item is empty; the length check below then throws, and the loop cannot go round
        // again on the same text.
        const qsizetype plus = firstPosition(rest, QLatin1Char('+'));
        const QStringView item = rest.left(plus);
        rest = rest.sliced(plus);
        const auto where = [&] {
            return QStringLiteral("%1, item %2 \"%3\"").arg(lineWhere).arg(itemNumber).arg(item);
        };

        const qsizetype n = item.size();
        if (n - 1 < 1)
            throw LabError(ErrorKind::InvalidArgument, where(), QStringLiteral("no answer letter"));
        const QChar answer = item[n - 2];
        // The answer is the character before the "+". In a choice item an L there is read as the
        // end of the mark for no answer; in a true/false item anything but T or F is.
        const bool answered = kind == LineKind::TrueFalse
                                  ? (answer == QLatin1Char('T') || answer == QLatin1Char('F'))
                                  : answer != QLatin1Char('L');
        // "#1#12T+" has 7 characters: 7 - 5 leaves the two digits "12" from position 4, and the
        // paper set 1 is at position 2. With a four-character mark in place of the T it has 10,
        // and 10 - 8 gives two digits again.
        const qsizetype length = n - (answered ? AnsweredOverhead : UnansweredOverhead);
        if (length < 0)
            throw LabError(ErrorKind::InvalidArgument, where(),
                           QStringLiteral("item too short for its question number"));
        const QStringView digits =
            QuestionStart > n ? QStringView() : item.sliced(QuestionStart - 1).left(length);
        bool right = false;
        try {
            // The item's place in the file is spelled out only when it is to be reported.
            const qint16 question = toWhole16(LeadingNumber(digits), {});
            const qint16 set = toWhole16(LeadingNumber(item.mid(PaperSetPosition - 1, 1)), {});
            const QString &key = keys.at(set, question, {});
            // Only a key of exactly one character can match, and letter case counts.
            right = key.size() == 1 && key[0] == answer;
        } catch (const LabError &error) {
            // The calls above were given an empty place, so the failure is raised anew with the
            // item's place, its kind and detail kept.
            throw LabError(error.kind(), where(), error.detail());
        }
        sheet.cell(right ? RightCell : WrongCell);
    }
}

// The number before the first space of a line; a line without one cuts a length of -1.
double numberBeforeSpace(const QString &line, const QString &where)
{
    const qsizetype space = firstPosition(line, QLatin1Char(' '));
    if (space == 0)
        throw LabError(ErrorKind::InvalidArgument, where, QStringLiteral("no space in the line"));
    // In "35.5 x" the space is at position 5, so the four characters before it are read and the
    // rest of the line is ignored.
    return LeadingNumber(QStringView(line).left(space - 1), where);
}

} // namespace

PlainCopy MakePlainCopy(const FolderRef &answerFolder, const QString &scrambledName,
                        const QString &plainName, quint8 key, bool writeNothing)
{
    // Inside an answer folder no link is followed: the examinee chose what the folder holds.
    PlainCopy copy{answerFolder.pathOf(plainName), {}, answerFolder.pathOf(scrambledName)};
    copy.bytes = writeNothing ? ScrambleCopyInDryRun(answerFolder, scrambledName, plainName, key)
                              : ScrambleCopyIn(answerFolder, scrambledName, plainName, key);
    return copy;
}

void GradeObjectiveAnswers(const PlainCopy &answers, const AnswerKeys &keys, SheetWriter &sheet)
{
    AnsiLineReader reader(answers.path, answers.bytes);
    readingCopy(answers, 0, [&] { reader.skipLines(TrueFalseLine - 1); });
    // The reader keeps its place between these steps: the choice line is simply the next one read,
    // so ChoiceLine must directly follow TrueFalseLine.
    readingCopy(answers, TrueFalseLine, [&] {
        gradeAnswerLine(reader.readLine(), LineKind::TrueFalse, keys.TrueFalseKey,
                        whereLine(answers.path, TrueFalseLine), sheet);
    });
    sheet.cell(SubtotalCell);
    readingCopy(answers, ChoiceLine, [&] {
        gradeAnswerLine(reader.readLine(), LineKind::Choice, keys.ChoiceKey,
                        whereLine(answers.path, ChoiceLine), sheet);
    });
    sheet.cell(SubtotalCell);
}

void GradeObjectiveAnswers(const QString &answerFolder, const AnswerKeys &keys, SheetWriter &sheet)
{
    GradeObjectiveAnswers(readPlainCopy(answerFolder, PlainAnswers, ScrambledAnswers), keys, sheet);
}

double ReadTypingCount(const PlainCopy &typing)
{
    AnsiLineReader reader(typing.path, typing.bytes);
    readingCopy(typing, 0, [&] { reader.skipLines(TypingCountLine - 1); });
    return readingCopy(typing, TypingCountLine, [&] {
        return numberBeforeSpace(reader.readLine(), whereLine(typing.path, TypingCountLine));
    });
}

void GradeTyping(const FolderRef &answerFolder, quint8 key, SheetWriter &sheet, bool writeNothing)
{
    const PlainCopy typing = MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledTyping),
                                           QString::fromLatin1(PlainTyping), key, writeNothing);
    // The count is read before the cell is appended, so a line that cannot be read adds no cell.
    sheet.cell(NumberCell(ReadTypingCount(typing)));
}

QuestionNumbers ReadQuestionNumbers(const PlainCopy &answers)
{
    AnsiLineReader reader(answers.path, answers.bytes);
    readingCopy(answers, 0, [&] { reader.skipLines(PageQuestionLine - 1); });
    QuestionNumbers numbers;
    numbers.page = readingCopy(answers, PageQuestionLine, [&] {
        const QString where = whereLine(answers.path, PageQuestionLine);
        return toWhole16(numberBeforeSpace(reader.readLine(), where), where);
    });
    // This reads the line after the page question without skipping, so the two numbers must stay
    // on neighbouring lines, page first.
    numbers.picture = readingCopy(answers, PictureQuestionLine, [&] {
        const QString where = whereLine(answers.path, PictureQuestionLine);
        return toWhole16(numberBeforeSpace(reader.readLine(), where), where);
    });
    return numbers;
}

QuestionNumbers ReadQuestionNumbers(const QString &answerFolder)
{
    return ReadQuestionNumbers(readPlainCopy(answerFolder, PlainAnswers, ScrambledAnswers));
}

} // namespace lab::check
