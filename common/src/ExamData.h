#pragma once

#include "LabError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// What one exam asks: the pages and pictures the examinees save and the subject of the mail
// they send. exam.ini in the tool's folder holds them; every entry it leaves out keeps the
// built-in value, which is the exam the suite was first written for.
namespace lab {

inline constexpr char ExamDataFile[] = "exam.ini";
inline constexpr int ExamTableRows = 20;

// One page question: how the page must be saved and what the reference page measures.
struct ExamPage
{
    qint16 SaveKind = 0; // 0 unused, 1 complete page, 2 web archive, 3 page file alone, 4 text
    qint32 TxtSize = 0;  // bytes of the reference page saved as text
    qint32 MhtSize = 0;  // bytes of the reference page saved as web archive
    QString PageTitle;   // "<title>…</title>" as the reference page holds it, or empty
};

// One picture question: the sizes of the reference picture in each format.
struct ExamPicture
{
    qint16 FormatCode = 0; // 0 unused, 1 to 3; carried, never graded
    qint32 BmpSize = 0;
    qint32 JpgSize = 0;
    qint32 GifSize = 0;
};

// The points of the total score (总分) that check.xlsx adds up for each examinee: each right
// true/false or choice item, the typing count, each point of IE1, IE2 and OE1, and each point
// of the mail's subject and content when the mail results are merged in. Each is a number
// from 0 to MaxWeight; the defaults make 100 points of a whole exam with the mail.
struct ScoreWeights
{
    static constexpr double MaxWeight = 1000;
    double TrueFalseItem = 2;
    double ChoiceItem = 2;
    // The typing score: the typing count times TypingCharacter, at most TypingMax (0: no
    // limit), never below 0.
    double TypingCharacter = 0.2;
    double TypingMax = 20;
    double IE1 = 2;
    double IE2 = 2;
    double OE1 = 2;
    double MailSubject = 1;
    double MailContent = 1;

    // The typing score of a typing count.
    double typingScore(double count) const;

    friend bool operator==(const ScoreWeights &, const ScoreWeights &) = default;
};

struct ExamData
{
    std::array<ExamPage, ExamTableRows> Pages;
    std::array<ExamPicture, ExamTableRows> Pictures;
    // A .bmp of LargeBmpAlternateSize bytes also matches the rows whose BmpSize is
    // LargeBmpSize (the large picture saved at a smaller colour depth); 0: no such size.
    qint32 LargeBmpSize = 0;
    qint32 LargeBmpAlternateSize = 0;
    // The subject the examinees' mails must carry.
    QString ExamSubjectText;
    // The exam's name as the printed results show it; empty: ExamSubjectText.
    QString ExamName;
    ScoreWeights Weights;

    // ExamName, or the subject text when it is empty, cut to 60 characters with "…" (it
    // stands in the page header of every printed page).
    QString examTitle() const;
};

// The values that apply where exam.ini is silent.
const ExamData &builtInExamData();

// The entries of `bytes`, the content of the exam data file `path`, over the built-in values.
// Returns every malformed entry as InvalidArgument naming the file and line (empty when all
// are sound); `data` then holds the sound entries only.
QList<LabError> parseExamData(const QByteArray &bytes, const QString &path, ExamData &data);

// appFolder/exam.ini over the built-in values; the built-in values alone when there is no such
// file. Throws the first malformed entry (see parseExamData) or the file's read failure.
ExamData loadExamData(const QString &appFolder);

// Every malformed entry of appFolder/exam.ini, for a check that reports them all before a
// run; a read failure of the file is thrown. Empty when there is no such file.
QList<LabError> examDataFaults(const QString &appFolder);

// The subject header line of a mail whose subject is `text`, written by the mail client of
// the workstations as one encoded word: "Subject: =?gb2312?B?<base64 of the GBK bytes>?=".
QString examSubjectLine(const QString &text);

// `data` as a commented exam.ini (UTF-8, LF line ends) that staff copy and edit.
QByteArray examDataFileText(const ExamData &data);

// The key of a weight entry, "Total.TrueFalseItem", and the field it sets, in the order
// exam.ini writes them.
struct WeightEntry
{
    const char *key;
    double ScoreWeights::*field;
};
extern const WeightEntry WeightEntries[9];
// A weight as exam.ini writes it: "2", "0.25".
QString weightText(double value);

// The key of an entry, as exam.ini spells it: "Page3.TxtSize", "Picture4.BmpSize".
QString pageKey(int row, const char *field);
QString pictureKey(int row, const char *field);

} // namespace lab
