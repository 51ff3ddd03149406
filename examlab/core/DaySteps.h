#pragma once

#include "ExamLayout.h"
#include "Reconciliation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The steps of the exam day, each with its state read from the exam folder.
namespace lab::examday {

enum class StepId {
    Roster,      // prepare/ks.txt to ks.db
    Questions,   // prepare/question1-4.txt to .sys
    Seal,        // the texts of seal/
    MailFolders, // prepare/email/<ExamNumber>/
    Console,     // console/: the monitoring console and its logins
    Answers,     // archives/ unpacked into grade/result/
    DryRun,      // the grading's dry run over grade/
    Grade,       // grade/check.xls and check.xlsx
    MailGrade,   // grade/oe2.xls and oe2.xlsx
};
inline constexpr StepId AllSteps[] = {StepId::Roster,      StepId::Questions, StepId::Seal,
                                      StepId::MailFolders, StepId::Console,   StepId::Answers,
                                      StepId::DryRun,      StepId::Grade,     StepId::MailGrade};

enum class StepState {
    Missing, // its inputs are not there: the text says what to put where
    Ready,   // its inputs are there, it has not been done
    Done,
    Stale,   // done, but an input changed since
    Partial, // done for some of its inputs
    Broken,  // its inputs are there and something in them stops it
};

struct StepStatus
{
    StepId id = StepId::Roster;
    StepState state = StepState::Missing;
    QString text;        // one line: the state in words, with the counts
    QStringList details; // the lines below it (empty .sys files, failing folders, …)
};

// The step's name in the window and in the status lines: 名单转换, 试题转换, …
QString stepTitle(StepId id);
// The state's word: 缺少文件, 待完成, 已完成, 已过期, 部分完成, 有问题.
QString stateWord(StepState state);

// The dry run's outcome as the day keeps it; the dry run writes nothing, so its state is what
// the last run found (runDryRun), out of date once result/ changed after it.
struct DryRunOutcome
{
    QDateTime at;
    int folders = 0;
    // One per failing answer folder: "<folder>：<what failed, in Chinese>".
    QStringList failures;
    // A failure that stops every grading (a key file, the settings), in Chinese; the rest is
    // then unset.
    QString stopped;
    QStringList notes; // read-only folders passed over, in Chinese
};

// What the step states take beside the folders.
struct DayContext
{
    // The console started from the window: running or not. Unset: told from server.log.
    std::optional<bool> consoleProcess;
    std::optional<DryRunOutcome> dryRun;
};

// Reads every step's state; never throws (what cannot be read is the step's Broken text).
QList<StepStatus> readSteps(const ExamPaths &paths, const DayContext &context,
                            const Reconciliation &table);
StepStatus readStep(StepId id, const ExamPaths &paths, const DayContext &context,
                    const Reconciliation &table);

// The dry run over grade/, as check --verify makes it; never throws.
DryRunOutcome runDryRun(const ExamPaths &paths);

// A LabError's message turned back into the failure, for the Chinese text of a failure the dry
// run kept as its line; a line of no known kind gives an InvalidArgument naming it.
QString chineseFailureOfLine(const QString &line);

// The newest modification time under a folder (the folder, its entries and theirs, two levels).
QDateTime newestChange(const QString &folder);

// `examlab --status`: one line per step "<title>：<state>：<text>", its details indented,
// then one line per flagged row of the table.
QStringList statusLines(const QList<StepStatus> &steps, const Reconciliation &table);
// One row of the table as a status line: "<exam number> <name>：<flags>" and, for a row not on
// the roster, its source.
QString rowLine(const ReconcileRow &row);

} // namespace lab::examday
