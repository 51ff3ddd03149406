#include "Grading.h"

#include "AnswerKeys.h"
#include "CheckConstants.h"
#include "GradeText.h"
#include "MailGrade.h"
#include "ObjectiveGrade.h"
#include "ScoreWorkbook.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lab::check {

namespace {

struct RunSettings
{
    quint8 scrambleKey;
    QString examMailDomain;
    AnswerKeys keys;
    bool writeNothing = false; // the dry run: plain copies in memory only, no sheet on disk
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

// The length a listing found, when it looked.
std::optional<qint64> knownSize(const ListedEntry &file)
{
    return file.size >= 0 ? std::optional<qint64>(file.size) : std::nullopt;
}

void gradeExaminee(const FolderRef &results, const AnswerFolder &examinee, const RunSettings &run,
                   const GradeTables &tables, SheetWriter &sheet)
{
    // Opened once, never through a link; everything in it is opened relative to it.
    const FileHandle folder = openFolderIn(results, examinee.name, false, false);
    const FolderRef answerFolder(examinee.path, folder.get());
    const PlainCopy answers = MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledAnswers),
                                            QString::fromLatin1(PlainAnswers), run.scrambleKey,
                                            run.writeNothing);
    sheet.cell(TextCell(examinee.examNumber));
    sheet.cell(TextCell(examinee.examinee));
    GradeObjectiveAnswers(answers, run.keys, sheet);
    GradeTyping(answerFolder, run.scrambleKey, sheet, run.writeNothing);
    const QuestionNumbers numbers = ReadQuestionNumbers(answers);

    // Both grades list the same folder and neither changes it, so one listing serves both.
    const PaperListing listing = listPaperFolder(answerFolder);
    sheet.cell(NumberCell(qint64(GradePaperFolder(
        listing, QString::fromLatin1(PageStem),
        [&](const FolderRef &folder, const QString &stem, const ListedEntry &file) {
            const PageRow &row = numberedRow(answers.path, PageQuestionLine,
                                             [&] { return &pageRow(tables, numbers.page, {}); });
            return PageFileGrade(folder, stem, file.name, row, knownSize(file));
        }))));

    sheet.cell(NumberCell(qint64(GradePaperFolder(
        listing, QString::fromLatin1(PictureStem),
        [&](const FolderRef &folder, const QString &stem, const ListedEntry &file) {
            const PictureRow &row = numberedRow(answers.path, PictureQuestionLine, [&] {
                return &pictureRow(tables, numbers.picture, {});
            });
            return PictureFileGrade(folder, stem, file.name, row, knownSize(file));
        }))));

    sheet.cell(
        NumberCell(qint64(MailSettingsGrade(results, answerFolder, examinee, run.examMailDomain))));
    sheet.endRow();
}

} // namespace

int RunGrading(const QString &appFolder, const GradeTables &tables, bool writeWorkbook)
{
    RunSettings run{LoadScrambleKey(appFolder), loadExamMailDomain(appFolder),
                    LoadAnswerKeys(appFolder)};
    SheetWriter sheet(joinPath(appFolder, QString::fromLatin1(SheetFile)));
    // The workbook of an earlier run goes with the sheet it was made from: a run that stops
    // must not leave the old scores beside the new partial sheet.
    const QString workbook = joinPath(appFolder, QString::fromLatin1(WorkbookFile));
    if (QFile workbookFile(workbook); workbookFile.exists() && !workbookFile.remove())
        throw LabError(ErrorKind::DeleteFailed, workbook, workbookFile.errorString());
    ScoreRows rows;
    sheet.setRowListener(&rows);
    writeHeader(sheet);
    const ExamineeScan scan = scanExaminees(appFolder);
    for (const AnswerFolder &examinee : scan.folders)
        gradeExaminee(scan.results(), examinee, run, tables, sheet);
    sheet.close();
    if (writeWorkbook)
        WriteScoreWorkbook(workbook, rows.rows());
    return int(scan.folders.size());
}

VerifyReport VerifyGrading(const QString &appFolder, const GradeTables &tables)
{
    RunSettings run{LoadScrambleKey(appFolder), loadExamMailDomain(appFolder),
                    LoadAnswerKeys(appFolder), true};
    VerifyReport report;
    const ExamineeScan scan = scanExaminees(appFolder, true);
    report.folders = int(scan.folders.size());
    for (const AnswerFolder &folder : scan.readOnly)
        report.readOnly.append(folder.shown);
    SheetWriter nowhere;
    for (const AnswerFolder &examinee : scan.folders) {
        try {
            gradeExaminee(scan.results(), examinee, run, tables, nowhere);
        } catch (const LabError &error) {
            report.failures.append({examinee.shown, error.message()});
        }
    }
    if (scan.beyondLimit) {
        ++report.folders;
        report.failures.append(
            {scan.beyondLimit->shown, tooManyFolders(*scan.beyondLimit).message()});
    }

    const QString rosterPath = findEntry(appFolder, QString::fromLatin1(RosterFile));
    if (fileExists(rosterPath)) {
        report.rosterRead = true;
        // A roster line's exam number is what stands before its first tab, spaces trimmed.
        QStringList roster;
        AnsiLineReader reader(rosterPath);
        reader.skipUtf8Bom(); // the exam numbers are ASCII in either encoding
        while (!reader.atEnd()) {
            const QString line = trimSpaces(reader.readLine());
            const QString number = trimSpaces(line.left(line.indexOf(QLatin1Char('\t'))));
            if (!number.isEmpty())
                roster.append(number);
        }
        const QSet<QString> onRoster(roster.begin(), roster.end());
        QSet<QString> folderNumbers;
        for (const AnswerFolder &examinee : scan.folders) {
            folderNumbers.insert(examinee.examNumber);
            if (!onRoster.contains(examinee.examNumber))
                report.notOnRoster.append(examinee.shown);
        }
        for (const QString &number : roster) {
            if (!folderNumbers.contains(number)) {
                report.withoutFolder.append(number);
                folderNumbers.insert(number); // a number the roster repeats is listed once
            }
        }
    }
    return report;
}

QList<LabError> resultFileFaults(const QString &appFolder)
{
    QList<LabError> faults;
    const auto systemFault = [&](ErrorKind kind, const QString &path, int err) {
        faults.append(LabError(kind, path, QString::fromLocal8Bit(std::strerror(err))));
    };
    const QString sheet = joinPath(appFolder, QString::fromLatin1(SheetFile));
    const bool folderWritable = ::access(nameBytes(appFolder).constData(), W_OK) == 0;
    const int folderError = errno;
    struct stat st
    {
    };
    if (::stat(nameBytes(sheet).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            systemFault(ErrorKind::OpenFailed, sheet, EISDIR);
        else if (!S_ISREG(st.st_mode))
            faults.append(LabError(ErrorKind::OpenFailed, sheet, QStringLiteral("not a regular file")));
        else if (::access(nameBytes(sheet).constData(), W_OK) != 0)
            systemFault(ErrorKind::OpenFailed, sheet, errno);
    } else if (!folderWritable) {
        systemFault(ErrorKind::OpenFailed, sheet, folderError);
    }
    // The workbook is written beside itself and renamed over the old one.
    if (!folderWritable)
        systemFault(ErrorKind::WriteFailed, joinPath(appFolder, QString::fromLatin1(WorkbookFile)),
                    folderError);
    return faults;
}

QStringList verifyReportLines(const VerifyReport &report)
{
    QStringList lines;
    for (const FolderFailure &failure : report.failures)
        lines.append(failure.folder + QStringLiteral(": ") + failure.failure);
    lines.append(QStringLiteral("%1 answer folders, %2 would stop grading")
                     .arg(report.folders)
                     .arg(report.failures.size()));
    for (const QString &name : report.readOnly)
        lines.append(name + QStringLiteral(": not graded: the folder is read-only (its owner may "
                                           "not write in it)"));
    for (const QString &number : report.withoutFolder)
        lines.append(QStringLiteral("%1: %2: no answer folder")
                         .arg(QString::fromLatin1(RosterFile), number));
    for (const QString &name : report.notOnRoster)
        lines.append(
            QStringLiteral("%1: %2: not on the roster").arg(QString::fromLatin1(RosterFile), name));
    return lines;
}

QString completionText(int count)
{
    return DoneTextStart + QString::number(count) + DoneTextEnd;
}

} // namespace lab::check
