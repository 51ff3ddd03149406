#include "Grading.h"

#include "AnswerKeys.h"
#include "CheckConstants.h"
#include "MailGrade.h"
#include "ObjectiveGrade.h"

#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

namespace lab::check {

namespace {

struct RunSettings {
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

void gradeExaminee(const QString &appFolder, const QString &folderName, const RunSettings &run,
                   const GradeTables &tables, SheetWriter &sheet)
{
    const QString answerFolder =
        joinPath(joinPath(appFolder, QString::fromLatin1(ResultFolder)), folderName);
    MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledAnswers),
                  QString::fromLatin1(PlainAnswers), run.scrambleKey);
    sheet.cell(TextCell(folderName.left(ExamNumberLength)));
    sheet.cell(TextCell(folderName.mid(ExamNumberLength)));
    GradeObjectiveAnswers(answerFolder, run.keys, sheet);
    GradeTyping(answerFolder, run.scrambleKey, sheet);
    const QuestionNumbers numbers = ReadQuestionNumbers(answerFolder);
    const QString numbersWhere = joinPath(answerFolder, QString::fromLatin1(PlainAnswers));

    const QString pageStem = QString::fromLatin1(PageStem);
    sheet.cell(NumberCell(qint64(GradePaperFolder(
        answerFolder, pageStem, [&](const QString &folder, const QString &stem, const QString &name) {
            const PageRow &row = pageRow(tables, numbers.page,
                                         QStringLiteral("%1, line %2").arg(numbersWhere).arg(PageQuestionLine));
            return PageFileGrade(folder, stem, name, row);
        }))));

    const QString pictureStem = QString::fromLatin1(PictureStem);
    sheet.cell(NumberCell(qint64(GradePaperFolder(
        answerFolder, pictureStem, [&](const QString &folder, const QString &stem, const QString &name) {
            const PictureRow &row = pictureRow(tables, numbers.picture,
                                               QStringLiteral("%1, line %2").arg(numbersWhere).arg(PictureQuestionLine));
            return PictureFileGrade(folder, stem, name, row);
        }))));

    sheet.cell(NumberCell(qint64(MailSettingsGrade(appFolder, folderName, run.examMailDomain))));
    sheet.endRow();
}

} // namespace

QStringList scanExaminees(const QString &appFolder)
{
    const QString results = joinPath(appFolder, QString::fromLatin1(ResultFolder));
    const QStringList entries = listEntries(results, QStringLiteral("*.*"),
                                            Attr::Hidden | Attr::System | Attr::Directory);
    QStringList examinees;
    for (const QString &name : entries) {
        const QString path = joinPath(results, name);
        const int attributes = entryAttributes(path);
        if (attributes != Attr::Directory || name == QLatin1String(".") ||
            name == QLatin1String("..") || name.size() < MinExamineeFolderLength)
            continue;
        if (examinees.size() == MaxExaminees)
            throw LabError(ErrorKind::SubscriptOutOfRange, path,
                           QStringLiteral("more than %1 answer folders").arg(MaxExaminees));
        examinees.append(name);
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
    for (const QString &name : examinees)
        gradeExaminee(appFolder, name, run, tables, sheet);
    sheet.close();
    return int(examinees.size());
}

QString completionText(int count)
{
    return DoneTextStart + QString::number(count) + DoneTextEnd;
}

} // namespace lab::check
