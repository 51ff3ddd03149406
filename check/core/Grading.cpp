#include "Grading.h"

#include "AnswerKeys.h"
#include "CheckConstants.h"
#include "GradeText.h"
#include "MailGrade.h"
#include "ObjectiveGrade.h"

#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

namespace lab::check {

namespace {

struct RunSettings
{
    quint8 scrambleKey;
    QString examMailDomain;
    AnswerKeys keys;
};

void writeHeader(SheetWriter &sheet)
{
    for (const QString &cell : HeaderCells)
        sheet.cell(cell);
    sheet.endRow();
}

// The table row that `lookup` selects; a question number outside the table is reported at the
// line of answer.tmp that gave it, a text made only when it is needed.
template <typename Lookup>
const auto &numberedRow(const QString &answersPath, int line, const Lookup &lookup)
{
    try {
        return *lookup();
    } catch (const LabError &error) {
        throw LabError(error.kind(), whereLine(answersPath, line), error.detail());
    }
}

void gradeExaminee(const FolderRef &results, const QString &folderName, const RunSettings &run,
                   const GradeTables &tables, SheetWriter &sheet)
{
    // Opened once, never through a link; everything in it is opened relative to it.
    const FileHandle folder = openFolderIn(results, folderName, false, false);
    const FolderRef answerFolder(results.pathOf(folderName), folder.get());
    const QString shown = shownName(folderName);
    const PlainCopy answers = MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledAnswers),
                                            QString::fromLatin1(PlainAnswers), run.scrambleKey);
    sheet.cell(TextCell(leftCharacters(shown, ExamNumberLength)));
    sheet.cell(TextCell(midCharacters(shown, ExamNumberLength)));
    GradeObjectiveAnswers(answers, run.keys, sheet);
    GradeTyping(answerFolder, run.scrambleKey, sheet);
    const QuestionNumbers numbers = ReadQuestionNumbers(answers);

    // Both grades list the same folder and neither changes it, so one listing serves both.
    const PaperListing listing = listPaperFolder(answerFolder);
    sheet.cell(NumberCell(qint64(
        GradePaperFolder(listing, QString::fromLatin1(PageStem),
                         [&](const QString &folder, const QString &stem, const ListedEntry &file) {
                             const PageRow &row = numberedRow(answers.path, PageQuestionLine, [&] {
                                 return &pageRow(tables, numbers.page, {});
                             });
                             return PageFileGrade(folder, stem, file.name, row, file.size);
                         }))));

    sheet.cell(NumberCell(qint64(GradePaperFolder(
        listing, QString::fromLatin1(PictureStem),
        [&](const QString &folder, const QString &stem, const ListedEntry &file) {
            const PictureRow &row = numberedRow(answers.path, PictureQuestionLine, [&] {
                return &pictureRow(tables, numbers.picture, {});
            });
            return PictureFileGrade(folder, stem, file.name, row, file.size);
        }))));

    sheet.cell(NumberCell(
        qint64(MailSettingsGrade(results, answerFolder, folderName, run.examMailDomain))));
    sheet.endRow();
}

} // namespace

QStringList scanExaminees(const QString &appFolder)
{
    const QString results = findEntry(appFolder, QString::fromLatin1(ResultFolder));
    // A link is listed as what it is, never as a folder, so no answer folder lies outside.
    // "." and ".." never qualify by name; every other entry's attribute value comes from the
    // one look the listing takes at it.
    QStringList examinees;
    const int everything = Attr::Hidden | Attr::System | Attr::Directory;
    for (const ListedEntry &entry :
         listEntriesWithInfo(results, QStringLiteral("*.*"), everything)) {
        if (entry.attributes != Attr::Directory ||
            characterCount(shownName(entry.name)) < MinExamineeFolderLength)
            continue;
        if (examinees.size() == MaxExaminees)
            throw LabError(ErrorKind::SubscriptOutOfRange, listedPath(results, entry.name),
                           QStringLiteral("more than %1 answer folders").arg(MaxExaminees));
        examinees.append(entry.name);
    }
    return examinees;
}

int RunGrading(const QString &appFolder, const GradeTables &tables)
{
    RunSettings run{LoadScrambleKey(appFolder), loadExamMailDomain(appFolder),
                    LoadAnswerKeys(appFolder)};
    SheetWriter sheet(joinPath(appFolder, QString::fromLatin1(SheetFile)));
    writeHeader(sheet);
    const QStringList examinees = scanExaminees(appFolder);
    if (!examinees.isEmpty()) {
        QString spelt;
        const FileHandle resultsFd =
            openFolderIn(appFolder, QString::fromLatin1(ResultFolder), true, true, &spelt);
        const FolderRef results(FolderRef(appFolder).pathOf(spelt), resultsFd.get());
        for (const QString &name : examinees)
            gradeExaminee(results, name, run, tables, sheet);
    }
    sheet.close();
    return int(examinees.size());
}

QString completionText(int count)
{
    return DoneTextStart + QString::number(count) + DoneTextEnd;
}

} // namespace lab::check
