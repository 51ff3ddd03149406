#pragma once

#include "LabError.h"

#include "ExamineeScan.h"
#include "PaperGrade.h"

#include <QString>
#include <QStringList>

namespace lab::check {

// One grading run: reads the keys, writes appFolder/check.xls anew with the header and one
// row per answer folder, and returns the number of rows below the header. A failure stops
// the run where it happens; what was written before stays in check.xls. A run that ends
// also writes check.xlsx (the same rows sorted, and a summary); one that stops leaves none.
// `writeWorkbook` false leaves check.xlsx out (for the benchmark's comparison only).
int RunGrading(const QString &appFolder, const GradeTables &tables, bool writeWorkbook = true);

struct FolderFailure
{
    QString folder;  // the answer folder's name
    QString failure; // the failure as a grading run would report it
};

struct VerifyReport
{
    int folders = 0;
    QList<FolderFailure> failures; // in listing order, one per folder
    bool rosterRead = false;       // ks.txt lies beside the program
    QStringList withoutFolder;     // roster exam numbers that no answer folder starts with
    QStringList notOnRoster;       // answer folders whose exam number the roster lacks
    QStringList readOnly;          // folders named like answer folders, not graded: read-only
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

} // namespace lab::check
