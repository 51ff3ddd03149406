#pragma once

#include "LabError.h"

#include "ExamineeScan.h"
#include "PaperGrade.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace lab::check {

struct FolderFailure
{
    QString folder;                // the answer folder's name, as shown
    QString failure;               // the failure as a grading run would report it
    QString name;                  // the listed name, the file system's own bytes
    std::optional<LabError> error; // the failure itself, for a person's words of it
};

// What a grading run is told besides its folder.
struct GradingOptions
{
    // false leaves check.xlsx out (for the benchmark's comparison only).
    bool writeWorkbook = true;
    // Every answer folder whose grading fails is passed over (its row left out) instead of
    // stopping the run.
    bool skipBroken = false;
    // The answer folders (listed names) passed over when their grading fails; a failure in
    // any other stops the run.
    QSet<QString> skipIfBroken;
};

struct GradingOutcome
{
    int graded = 0;               // rows below the header
    QList<FolderFailure> skipped; // answer folders passed over, in listing order
};

// The failure of one answer folder's grading that stopped a run.
class AnswerFolderFailure : public LabError
{
public:
    AnswerFolderFailure(const LabError &failure, AnswerFolder folder);
    const AnswerFolder &folder() const { return m_folder; }

private:
    AnswerFolder m_folder;
};

// One grading run: reads the keys, writes appFolder/check.xls anew with the header and one
// row per answer folder graded. A failure stops the run where it happens, an answer folder's
// as AnswerFolderFailure; what was written before stays in check.xls. A run that ends also
// writes check.xlsx (the same rows sorted, a summary, and the answer folders passed over);
// one that stops leaves none. The answer folders are graded a few at once, in exam-number
// order: after a failure, the folders listed before the failing one and up to 64 past it by
// exam number may hold fresh plain copies (answer.tmp, input.tmp) made from their own files.
GradingOutcome RunGrading(const QString &appFolder, const GradeTables &tables,
                          const GradingOptions &options);
// The same, stopping at the first failure; returns the number of rows below the header.
int RunGrading(const QString &appFolder, const GradeTables &tables, bool writeWorkbook = true);

struct VerifyReport
{
    int folders = 0;
    QList<FolderFailure> failures;          // in listing order, one per folder
    bool rosterRead = false;                // ks.txt lies beside the program
    QStringList withoutFolder;              // roster exam numbers that no answer folder starts with
    QStringList notOnRoster;                // answer folders whose exam number the roster lacks
    QList<qsizetype> rosterLinesWithoutTab; // roster lines, not blank, that name no examinee
    QStringList readOnly; // folders named like answer folders, not graded: read-only
};

// The dry run: grades every answer folder as RunGrading would, in memory only (no plain copy,
// no sheet, no workbook, nothing created), and goes on past a failing folder. A failure that
// stops every grading (the keys, the settings) throws as RunGrading does.
VerifyReport VerifyGrading(const QString &appFolder, const GradeTables &tables);

// The lines the dry run prints: one per failing folder "<folder>: <failure>", then
// "<N> answer folders, <M> would stop grading", then the read-only folders passed over and
// the roster's findings.
QStringList verifyReportLines(const VerifyReport &report);

// What would stop a grading run where it writes its results, found by looking only: a
// check.xls that is no regular file or may not be written, a folder where check.xls or
// check.xlsx cannot be made. One failure per file.
QList<LabError> resultFileFaults(const QString &appFolder);

// "阅卷结束，批阅N份答卷"
QString completionText(int count);
// Where a finished run put its results: "成绩表已写入 <folder>/check.xls 和 check.xlsx".
QString sheetsText(const QString &appFolder);
// What a finished run that passed over answer folders says of them: a heading line, then one
// line per folder "<folder>: <failure>".
QStringList skippedLines(const QList<FolderFailure> &skipped);

} // namespace lab::check
