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

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// The plain copies of an examinee's scrambled files, as one grading made them.
struct PlainCopies
{
    QByteArray answers;
    QByteArray typing;
};

void gradeExaminee(const FolderRef &results, const AnswerFolder &examinee, const RunSettings &run,
                   const GradeTables &tables, SheetWriter &sheet, PlainCopies *copies = nullptr)
{
    // Opened once, never through a link; everything in it is opened relative to it.
    const FileHandle folder = openFolderIn(results, examinee.name, false, false);
    const FolderRef answerFolder(examinee.path, folder.get());
    const PlainCopy answers =
        MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledAnswers),
                      QString::fromLatin1(PlainAnswers), run.scrambleKey, run.writeNothing);
    if (copies)
        copies->answers = answers.bytes;
    sheet.cell(TextCell(examinee.examNumber));
    sheet.cell(TextCell(examinee.examinee));
    GradeObjectiveAnswers(answers, run.keys, sheet);
    const PlainCopy typing =
        MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledTyping),
                      QString::fromLatin1(PlainTyping), run.scrambleKey, run.writeNothing);
    if (copies)
        copies->typing = typing.bytes;
    sheet.cell(NumberCell(ReadTypingCount(typing)));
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

// What grading one examinee gave: the cells in the order written, whether the row was ended,
// and the failure that stopped it part way, if one did.
struct GradedExaminee : SheetRowListener
{
    QStringList cells;
    bool rowEnded = false;
    std::exception_ptr failure;
    PlainCopies copies;

    void cell(const QString &text) override { cells.append(text); }
    void endRow() override { rowEnded = true; }

    // Writes the cells into `sheet` as grading them there would have, then reports the
    // failure, if any, after them.
    void replay(SheetWriter &sheet) const
    {
        for (const QString &text : cells)
            sheet.cell(text);
        if (rowEnded)
            sheet.endRow();
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Most of an examinee's grading is waiting for the file system, so a few examinees are graded
// at once, each as the dry run grades it: nothing in an answer folder changes. The results are
// handed on in the order of the scan.
unsigned gradingThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Grades every examinee of `scan` with `run` and calls `take` with each result in the scan's
// order; stops at the first that `take` reports by throwing. Once every examinee is graded,
// `allGraded` (when given) runs with all the results on the thread that graded the last,
// while `take` goes on with the rest.
template <typename Take>
void gradeInScanOrder(
    const ExamineeScan &scan, const RunSettings &run, const GradeTables &tables, Take take,
    const std::function<void(const std::vector<GradedExaminee> &)> &allGraded = {})
{
    const qsizetype count = scan.folders.size();
    std::vector<GradedExaminee> graded(static_cast<size_t>(count));
    std::vector<char> ready(static_cast<size_t>(count), 0);
    std::mutex lock;
    std::condition_variable gradedOne;
    qsizetype next = 0;       // the next examinee a worker takes up
    qsizetype readyCount = 0; // examinees graded so far
    bool stopping = false;

    const auto work = [&] {
        for (;;) {
            qsizetype i;
            {
                std::lock_guard guard(lock);
                if (stopping || next >= count)
                    return;
                i = next++;
            }
            GradedExaminee &result = graded[size_t(i)];
            try {
                SheetWriter nowhere;
                nowhere.setRowListener(&result);
                gradeExaminee(scan.results(), scan.folders[i], run, tables, nowhere,
                              &result.copies);
            } catch (...) {
                result.failure = std::current_exception();
            }
            bool last;
            {
                std::lock_guard guard(lock);
                ready[size_t(i)] = 1;
                last = ++readyCount == count;
            }
            gradedOne.notify_all();
            if (last && allGraded)
                allGraded(graded);
        }
    };

    std::vector<std::thread> workers;
    // Whatever ends the hand-over, the workers finish what they hold and stop.
    struct Joiner
    {
        std::vector<std::thread> &workers;
        std::mutex &lock;
        bool &stopping;
        ~Joiner()
        {
            {
                std::lock_guard guard(lock);
                stopping = true;
            }
            for (std::thread &worker : workers)
                worker.join();
        }
    } joiner{workers, lock, stopping};
    const unsigned threads = unsigned(std::min<qsizetype>(gradingThreads(), count));
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);

    for (qsizetype i = 0; i < count; ++i) {
        {
            std::unique_lock guard(lock);
            gradedOne.wait(guard, [&] { return ready[size_t(i)] != 0; });
        }
        take(scan.folders[i], std::as_const(graded[size_t(i)]));
    }
}

// Writes the plain copies the dry run read and unscrambled; true when both are written. A
// copy of a missing or empty file, and any failure, is left to the full grading that follows,
// which meets it in its place.
bool writeForeseenCopies(const FolderRef &results, const AnswerFolder &examinee,
                         const PlainCopies &foreseen)
{
    if (foreseen.answers.isEmpty() || foreseen.typing.isEmpty())
        return false;
    try {
        const FileHandle folder = openFolderIn(results, examinee.name, false, false);
        const FolderRef answerFolder(examinee.path, folder.get());
        WritePlainCopyIn(answerFolder, QString::fromLatin1(PlainAnswers), foreseen.answers);
        WritePlainCopyIn(answerFolder, QString::fromLatin1(PlainTyping), foreseen.typing);
        return true;
    } catch (const LabError &) {
        return false;
    }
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
    removeFileIfThere(workbook);
    ScoreRows rows;
    sheet.setRowListener(&rows);
    writeHeader(sheet);
    const ExamineeScan scan = scanExaminees(appFolder);
    // The dry run foresees each examinee's row and plain copies; the examinee's folder is only
    // changed, by writing those copies, once every examinee before it has been graded. Where
    // the forecast is a failure, or a copy cannot be written, the examinee is graded again in
    // full, so the row, the failure and what the folders hold are those of one examinee
    // after the other.
    RunSettings forecast = run;
    forecast.writeNothing = true;
    // The workbook of the foreseen rows is written aside while the plain copies are still
    // being written, and put in place only if the run's own rows are the same.
    QList<ScoreRow> foreseenRows;
    std::unique_ptr<Workbook> foreseenBook;
    const auto writeForeseenBook = [&](const std::vector<GradedExaminee> &graded) {
        try {
            ScoreRows foreseen;
            SheetWriter nowhere;
            nowhere.setRowListener(&foreseen);
            writeHeader(nowhere);
            for (const GradedExaminee &result : graded) {
                if (result.failure)
                    return;
                result.replay(nowhere);
            }
            foreseenRows = foreseen.rows();
            foreseenBook = WriteScoreWorkbookAside(workbook, foreseenRows);
        } catch (...) {
            foreseenBook.reset(); // written again below, where a failure is reported
        }
    };
    gradeInScanOrder(
        scan, forecast, tables,
        [&](const AnswerFolder &examinee, const GradedExaminee &result) {
            if (!result.failure && writeForeseenCopies(scan.results(), examinee, result.copies))
                result.replay(sheet);
            else
                gradeExaminee(scan.results(), examinee, run, tables, sheet);
        },
        writeWorkbook ? std::function(writeForeseenBook) : nullptr);
    sheet.close();
    if (writeWorkbook) {
        if (foreseenBook && foreseenRows == rows.rows()) {
            foreseenBook->replaceTarget();
        } else {
            foreseenBook.reset();
            WriteScoreWorkbook(workbook, rows.rows());
        }
    }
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
    gradeInScanOrder(scan, run, tables,
                     [&](const AnswerFolder &examinee, const GradedExaminee &result) {
                         try {
                             result.replay(nowhere);
                         } catch (const LabError &error) {
                             report.failures.append({examinee.shown, error.message()});
                         }
                     });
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
        faults.append(LabError(kind, path, systemErrorText(err)));
    };
    const QString sheet = joinPath(appFolder, QString::fromLatin1(SheetFile));
    const bool folderWritable = ::access(nameBytes(appFolder).constData(), W_OK) == 0;
    const int folderError = errno;
    struct stat st
    {
    };
    if (::lstat(nameBytes(sheet).constData(), &st) == 0) {
        try {
            checkOutputFile(sheet); // no link, no folder, writable
        } catch (const LabError &fault) {
            faults.append(fault);
        }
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
