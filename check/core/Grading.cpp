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
#include "OrderedWork.h"
#include "Roster.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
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
const auto &numberedRow(const PlainCopy &answers, int line, const Lookup &lookup)
{
    try {
        return *lookup();
    } catch (const LabError &error) {
        throw LabError(error.kind(), whereLine(answers.path, line), error.detail())
            .at(answers.path, line)
            .madeFrom(answers.source);
    }
}

// The length a listing found, when it looked.
std::optional<qint64> knownSize(const ListedEntry &file)
{
    return file.size >= 0 ? std::optional<qint64>(file.size) : std::nullopt;
}

void gradeExamineeFiles(const FolderRef &results, const AnswerFolder &examinee,
                        const RunSettings &run, const GradeTables &tables, SheetWriter &sheet)
{
    // Opened once, never through a link; everything in it is opened relative to it.
    const FileHandle folder = openFolderIn(results, examinee.name, false, false);
    const FolderRef answerFolder(examinee.path, folder.get());
    const PlainCopy answers =
        MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledAnswers),
                      QString::fromLatin1(PlainAnswers), run.scrambleKey, run.writeNothing);
    sheet.cell(TextCell(examinee.examNumber));
    sheet.cell(TextCell(examinee.examinee));
    GradeObjectiveAnswers(answers, run.keys, sheet);
    GradeTyping(answerFolder, run.scrambleKey, sheet, run.writeNothing);
    const QuestionNumbers numbers = ReadQuestionNumbers(answers);

    // Both grades list the same folder and neither changes it, so one listing serves both.
    // The plain copies are made before it, so a grading lists them; the paper grades look
    // only at the vexa* and picture* names, which the copies never are.
    const PaperListing listing = listPaperFolder(answerFolder);
    sheet.cell(NumberCell(qint64(GradePaperFolder(
        listing, QString::fromLatin1(PageStem),
        [&](const FolderRef &folder, const QString &stem, const ListedEntry &file) {
            const PageRow &row = numberedRow(answers, PageQuestionLine,
                                             [&] { return &pageRow(tables, numbers.page, {}); });
            return PageFileGrade(folder, stem, file.name, row, knownSize(file));
        }))));

    sheet.cell(NumberCell(qint64(GradePaperFolder(
        listing, QString::fromLatin1(PictureStem),
        [&](const FolderRef &folder, const QString &stem, const ListedEntry &file) {
            const PictureRow &row = numberedRow(answers, PictureQuestionLine, [&] {
                return &pictureRow(tables, numbers.picture, {});
            });
            return PictureFileGrade(folder, stem, file.name, row, knownSize(file));
        }))));

    sheet.cell(
        NumberCell(qint64(MailSettingsGrade(results, answerFolder, examinee, run.examMailDomain))));
    sheet.endRow();
}

// A file of the answer folder that is missing, short or malformed is the examinee's own: there
// is no prepared original of it (a failure to write or a link planted there is not).
void gradeExaminee(const FolderRef &results, const AnswerFolder &examinee, const RunSettings &run,
                   const GradeTables &tables, SheetWriter &sheet)
{
    try {
        gradeExamineeFiles(results, examinee, run, tables, sheet);
    } catch (LabError &error) {
        const QString file = error.file();
        const bool inFolder = file == examinee.path || file.startsWith(examinee.path + u'/');
        const bool content =
            error.kind() == ErrorKind::FileNotFound || error.kind() == ErrorKind::PathNotFound ||
            error.kind() == ErrorKind::InputPastEnd || error.kind() == ErrorKind::Overflow ||
            error.kind() == ErrorKind::SubscriptOutOfRange ||
            error.kind() == ErrorKind::InvalidArgument;
        if (error.examineeFile().isEmpty() && inFolder && content)
            error.madeFrom(file);
        throw;
    }
}

// What grading one examinee gave: the bytes of check.xls its cells make, in the order written
// (a row end included when the row was ended), the workbook's row when the row was ended, and
// the failure that stopped it part way, if one did. The worker makes both, so that the
// hand-over only appends bytes.
struct GradedExaminee
{
    QByteArray sheetBytes;
    std::optional<ScoreRow> row;
    std::exception_ptr failure;
    bool passedOver = false; // not graded: the run had stopped before it
};

// Takes the cells of one examinee's row as they are written and makes its ScoreRow at the row end.
struct RowCells : SheetRowListener
{
    QStringList cells;
    std::optional<ScoreRow> *row;

    explicit RowCells(std::optional<ScoreRow> *into) : row(into) {}
    void cell(const QString &text) override { cells.append(text); }
    void endRow() override { *row = scoreRowOf(cells); }
};

// Most of an examinee's grading is waiting for the file system, so a few examinees are graded
// at once (workInOrder). Every examinee is graded in full on a worker (its plain copies
// written, its cells kept in memory); the rows are handed on in the order they are taken up.
// An examinee's grading reads only its own answer folder, its mail folder and the keys, and
// writes only its own plain copies, so examinees graded at once give what one after the other
// gives.
// How far the workers of a grading run may run ahead of the examinee being handed on: after a
// failure stops the run, at most this many answer folders past the failing one, in the order
// they are taken up, have been graded besides those the sheet needs (and hold fresh plain
// copies). The dry run changes nothing and runs ahead freely.
constexpr qsizetype GradingLookAhead = 64;

// The indices of scan.folders in listing order, 0 .. count-1.
std::vector<qsizetype> listingOrder(qsizetype count)
{
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    return order;
}

// Grades every examinee of `scan` with `run`, taking them up in `order` (indices into
// scan.folders), and calls `take` with each result in that order; stops at the first that
// `take` reports by throwing, once the workers have finished the examinees they hold. An
// examinee listed after `*passOver` (an index into scan.folders) when a worker comes to it
// is not graded: its result says it was passed over.
template <typename Take>
void gradeInOrder(const ExamineeScan &scan, const std::vector<qsizetype> &order,
                  const RunSettings &run, const GradeTables &tables, qsizetype lookAhead,
                  const std::atomic<qsizetype> &passOver, Take take)
{
    const auto grade = [&](qsizetype i) {
        GradedExaminee result;
        const qsizetype listed = order[size_t(i)];
        if (listed > passOver.load(std::memory_order_relaxed)) {
            result.passedOver = true;
            return result;
        }
        // The dry run keeps no cells: only whether the grading fails counts.
        std::optional<SheetWriter> sheet;
        if (run.writeNothing)
            sheet.emplace();
        else
            sheet.emplace(SheetWriter::InMemory{});
        RowCells cells(&result.row);
        if (!run.writeNothing)
            sheet->setRowListener(&cells);
        try {
            gradeExaminee(scan.results(), scan.folders[listed], run, tables, *sheet);
        } catch (...) {
            result.failure = std::current_exception();
        }
        result.sheetBytes = sheet->takeBytes();
        return result;
    };
    // The calling thread writes the workbook's rows as they are handed on: the graders are
    // one per processor besides it.
    const unsigned graders = workThreads();
    workInOrder<GradedExaminee>(
        qsizetype(order.size()), graders > 1 ? graders + 1 : 1, lookAhead, grade,
        [&](qsizetype i, GradedExaminee result) { take(order[size_t(i)], std::move(result)); });
}

} // namespace

AnswerFolderFailure::AnswerFolderFailure(const LabError &failure, AnswerFolder folder)
    : LabError(failure), m_folder(std::move(folder))
{
}

GradingOutcome RunGrading(const QString &appFolder, const GradeTables &tables,
                          const GradingOptions &options)
{
    const RunSettings run{LoadScrambleKey(appFolder), loadExamMailDomain(appFolder),
                          LoadAnswerKeys(appFolder)};
    SheetWriter sheet(joinPath(appFolder, QString::fromLatin1(SheetFile)));
    // The workbook of an earlier run goes with the sheet it was made from: a run that stops
    // must not leave the old scores beside the new partial sheet.
    const QString workbook = joinPath(appFolder, QString::fromLatin1(WorkbookFile));
    removeFileIfThere(workbook);
    writeHeader(sheet);
    std::optional<ScoreBook> book;
    if (options.writeWorkbook)
        book.emplace(workbook, scoreBookSettings(appFolder, tables.Weights, tables.ExamTitle));
    const ExamineeScan scan = scanExaminees(appFolder);
    const qsizetype count = scan.folders.size();

    // The examinees are graded in the workbook's order, by exam number, so that each row goes
    // into check.xlsx while the workers grade on (its rows are written in order); check.xls
    // takes the rows in listing order once they are all there.
    std::vector<qsizetype> order = listingOrder(count);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return scan.folders[a].examNumber < scan.folders[b].examNumber;
    });
    const auto stopsTheRun = [&](qsizetype i) {
        return !options.skipBroken && !options.skipIfBroken.contains(scan.folders[i].name);
    };
    std::vector<QByteArray> sheetBytes(static_cast<size_t>(count));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    // The first answer folder in listing order whose failure stops the run, of those graded so
    // far: check.xls needs the folders listed before it, and nothing listed after it.
    std::atomic<qsizetype> stopAt{std::numeric_limits<qsizetype>::max()};
    gradeInOrder(scan, order, run, tables, GradingLookAhead, stopAt,
                 [&](qsizetype i, GradedExaminee result) {
                     if (result.passedOver)
                         return;
                     sheetBytes[size_t(i)] = std::move(result.sheetBytes);
                     if (result.failure) {
                         failures[size_t(i)] = result.failure;
                         if (stopsTheRun(i) && i < stopAt.load())
                             stopAt.store(i);
                     } else if (book && result.row && i < stopAt.load()) {
                         book->add(std::move(*result.row));
                     }
                 });

    GradingOutcome outcome;
    for (qsizetype i = 0; i < count; ++i) {
        const AnswerFolder &examinee = scan.folders[i];
        if (failures[size_t(i)]) {
            try {
                std::rethrow_exception(failures[size_t(i)]);
            } catch (const LabError &error) {
                if (!stopsTheRun(i)) {
                    outcome.skipped.append({examinee.shown, error.message(), examinee.name, error});
                    continue;
                }
                // What the examinee's grading wrote before it failed stays in
                // check.xls, as when the examinees are graded one after the other.
                sheet.writeBytes(sheetBytes[size_t(i)]);
                throw AnswerFolderFailure(error, examinee);
            }
        }
        sheet.writeBytes(sheetBytes[size_t(i)]);
        ++outcome.graded;
    }
    sheet.close();
    if (book) {
        QList<SkippedFolder> skipped;
        for (const FolderFailure &folder : outcome.skipped)
            skipped.append({folder.folder, folder.failure});
        book->save(skipped);
    }
    return outcome;
}

int RunGrading(const QString &appFolder, const GradeTables &tables, bool writeWorkbook)
{
    GradingOptions options;
    options.writeWorkbook = writeWorkbook;
    return RunGrading(appFolder, tables, options).graded;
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
    const std::atomic<qsizetype> nowhere{std::numeric_limits<qsizetype>::max()};
    gradeInOrder(
        scan, listingOrder(scan.folders.size()), run, tables, UnboundedLookAhead, nowhere,
        [&](qsizetype i, const GradedExaminee &result) {
            const AnswerFolder &examinee = scan.folders[i];
            if (!result.failure)
                return;
            try {
                std::rethrow_exception(result.failure);
            } catch (const LabError &error) {
                report.failures.append({examinee.shown, error.message(), examinee.name, error});
            }
        });
    if (scan.beyondLimit) {
        ++report.folders;
        const LabError failure = tooManyFolders(*scan.beyondLimit);
        report.failures.append(
            {scan.beyondLimit->shown, failure.message(), scan.beyondLimit->name, failure});
    }

    const QString rosterPath = findEntry(appFolder, QString::fromLatin1(RosterFile));
    if (fileExists(rosterPath)) {
        report.rosterRead = true;
        const Roster read = readRoster(rosterPath);
        QStringList roster;
        for (const RosterLine &line : read.lines) {
            if (line.hasTab)
                roster.append(line.examNumber);
            else if (!line.blank())
                report.rosterLinesWithoutTab.append(line.lineNumber);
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
    for (const qsizetype line : report.rosterLinesWithoutTab)
        lines.append(QStringLiteral("%1, line %2: no tab after the exam number: the line names no "
                                    "examinee")
                         .arg(QString::fromLatin1(RosterFile))
                         .arg(line));
    for (const QString &name : report.notOnRoster)
        lines.append(
            QStringLiteral("%1: %2: not on the roster").arg(QString::fromLatin1(RosterFile), name));
    return lines;
}

QString completionText(int count)
{
    return DoneTextStart + QString::number(count) + DoneTextEnd;
}

QString sheetsText(const QString &appFolder)
{
    return QStringLiteral("成绩表已写入 %1 和 %2")
        .arg(shownName(joinPath(appFolder, QString::fromLatin1(SheetFile))),
             QString::fromLatin1(WorkbookFile));
}

QStringList skippedLines(const QList<FolderFailure> &skipped)
{
    if (skipped.isEmpty())
        return {};
    QStringList lines{QStringLiteral("有%1份答卷未批阅（已跳过，%2 的“未批阅”表列出了它们）：")
                          .arg(skipped.size())
                          .arg(QString::fromLatin1(WorkbookFile))};
    for (const FolderFailure &folder : skipped)
        lines.append(folder.folder + QStringLiteral(": ") + folder.failure);
    return lines;
}

} // namespace lab::check
