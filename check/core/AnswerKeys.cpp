/*
 * Fills the two key matrices from the two answer files. readKeyFile walks a file and counts its
 * separator lines, and that count is the paper set handed to the entry parser of each file. A
 * true/false line holds its number and answer together, while a choice answer stands on a line of
 * its own and belongs to the last number read. Both parsers end in KeyMatrix::store, which refuses
 * a place outside the matrix.
 */
#include "AnswerKeys.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"

namespace lab::check {

namespace {

const QString SeparatorStart = QStringLiteral("-----");
const QString KeyLineStart = QStringLiteral("KEY=");
constexpr int ShortestEntry = 3;
constexpr int LastNumberDotPosition = 4;

// Walks a key file line by line, trimmed, keeping the count of separator lines read so far
// (a 16-bit count, like every whole number of the grader); `entry` sees the lines that are
// neither separators nor too short to hold an entry.
template <typename Entry> void readKeyFile(const QString &path, Entry entry)
{
    AnsiLineReader reader(path);
    // Stays 0 until the first separator, so an entry above it is refused by checkPlace, as sets
    // start at 1.
    int paperSet = 0;
    int lineNumber = 0;
    while (!reader.atEnd()) {
        const QString line = trimSpaces(reader.readLine());
        // Counted before any line is passed over, so errors name the line's real place in the
        // file.
        ++lineNumber;
        if (line.startsWith(SeparatorStart)) {
            if (paperSet == std::numeric_limits<qint16>::max())
                throw LabError(ErrorKind::Overflow, whereLine(path, lineNumber),
                               QStringLiteral("too many separator lines"))
                    .at(path, lineNumber);
            ++paperSet;
            continue;
        }
        if (line.size() < ShortestEntry)
            continue;
        atLineOf(path, lineNumber, [&] { entry(line, paperSet, lineNumber); });
    }
}

} // namespace

void KeyMatrix::checkPlace(int set, int question, const QString &where)
{
    if (set < 1 || set > PaperSets)
        throw LabError(ErrorKind::SubscriptOutOfRange, where,
                       QStringLiteral("paper set %1 outside 1 to %2").arg(set).arg(PaperSets));
    if (question < 1 || question > QuestionsPerSet)
        throw LabError(
            ErrorKind::SubscriptOutOfRange, where,
            QStringLiteral("question %1 outside 1 to %2").arg(question).arg(QuestionsPerSet));
}

const QString &KeyMatrix::at(int set, int question, const QString &where) const
{
    checkPlace(set, question, where);
    // The sets lie one after another: set 2, question 5 is at 1 * 200 + 4 = 204, and the last
    // place is 599. checkPlace must come first, as the array access itself isn't checked.
    return m_keys[size_t((set - 1) * QuestionsPerSet + (question - 1))];
}

void KeyMatrix::store(int set, int question, const QString &key, const QString &where)
{
    checkPlace(set, question, where);
    m_keys[size_t((set - 1) * QuestionsPerSet + (question - 1))] = key;
}

AnswerKeys LoadAnswerKeys(const QString &appFolder)
{
    AnswerKeys keys;

    const QString trueFalsePath = findEntry(appFolder, QString::fromLatin1(KeyFileTrueFalse));
    readKeyFile(trueFalsePath, [&](const QString &line, int paperSet, int lineNumber) {
        const qsizetype dot = firstPosition(line, QLatin1Char('.'));
        // The dot's position counts from 1, so at most three characters can stand before it. For
        // "12.y" the dot is 3, the question 12 and the key Y.
        if (dot < 1 || dot > LastNumberDotPosition)
            return;
        const QString where = whereLine(trueFalsePath, lineNumber);
        const QString key = upperChars(QStringView(line).right(1));
        const qint32 question =
            toWhole32(LeadingNumber(QStringView(line).left(dot - 1), where), where);
        keys.TrueFalseKey.store(paperSet, question, key, where);
    });

    const QString choicePath = findEntry(appFolder, QString::fromLatin1(KeyFileChoice));
    // Kept outside the parser, because a question's number and its KEY= line are different lines.
    // A separator doesn't reset it.
    int question = 1;
    readKeyFile(choicePath, [&](const QString &line, int paperSet, int lineNumber) {
        const qsizetype dot = firstPosition(line, QLatin1Char('.'));
        if (dot >= 1 && dot <= LastNumberDotPosition) {
            const double number = LeadingNumber(QStringView(line).left(dot - 1));
            // Text before the dot that reads as 0 leaves the current question as it is. After "7."
            // a line "key=b" stores B under question 7.
            if (number != 0.0)
                question = toWhole16(number, whereLine(choicePath, lineNumber));
        }
        if (upperChars(QStringView(line).left(KeyLineStart.size())) == KeyLineStart)
            keys.ChoiceKey.store(paperSet, question, upperChars(QStringView(line).right(1)),
                                 whereLine(choicePath, lineNumber));
    });
    return keys;
}

} // namespace lab::check
