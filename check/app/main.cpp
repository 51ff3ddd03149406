/*
 * Describes the theory grader's command line in a ToolInfo and hands it to runToolMainWithStatus
 * together with the job that grades. The dry run, the writing of exam.ini and the measuring of
 * reference files are handlers listed beside their options, while --skip-broken has no handler and
 * is read by the grading job. checkCommands holds the rules on which options may be combined. The
 * exit status tells a complete grading run from one that passed over folders.
 */
#include "CheckConstants.h"
#include "ExamData.h"
#include "ExamDataCommands.h"
#include "Grading.h"

#include "LabError.h"
#include "SheetLock.h"
#include "ToolRunner.h"

#include <QDir>

namespace {

using namespace lab;

// These constants both declare the options and look them up in ToolOptions, so the two uses can't
// drift apart. They carry no dashes; messages add them.
const QString VerifyName = QStringLiteral("verify");
const QString WriteExamDataName = QStringLiteral("write-exam-data");
const QString MeasureReferenceName = QStringLiteral("measure-reference");
const QString SkipBrokenName = QStringLiteral("skip-broken");
// The exit status of a grading run that passed over answer folders.
constexpr int SkippedStatus = 2;
const QString CommandUsage = QStringLiteral(
    "use --verify [--folder DIR], --write-exam-data [--folder DIR] or --measure-reference DIR, "
    "alone");

// check --verify: the dry run; exit 1 when a folder would stop grading, exam.ini has a
// malformed entry or the results could not be written.
int runVerify(const ToolOptions &options)
{
    // A malformed exam.ini stops every grading run: each entry is listed, and the folders are
    // then checked against the built-in tables.
    const QList<LabError> faults = examDataFaults(options.folder);
    for (const LabError &fault : faults)
        printLine(fault.message());
    // With a faulty entry the built-in data stands in for exam.ini, so that one run can list the
    // bad entries and the failing folders together.
    const check::GradeTables tables = faults.isEmpty() ? check::loadGradeTables(options.folder)
                                                       : check::makeGradeTables(builtInExamData());
    const check::VerifyReport report = check::VerifyGrading(options.folder, tables);
    for (const QString &line : check::verifyReportLines(report))
        printLine(line);
    // Asked for even when entries or folders have failed already, so the person sees all three
    // kinds of fault at once.
    const QList<LabError> outputs = check::resultFileFaults(options.folder);
    for (const LabError &fault : outputs)
        printLine(fault.message());
    // One fault of any kind is enough: no failing folder but one malformed entry still gives 1.
    return report.failures.isEmpty() && faults.isEmpty() && outputs.isEmpty() ? 0 : 1;
}

int runWriteExamData(const ToolOptions &options)
{
    printLine(QStringLiteral("已写出 ") + check::writeExamDataFile(options.folder));
    return 0;
}

int runMeasureReference(const ToolOptions &options)
{
    const QString folder = options.value(MeasureReferenceName);
    // A relative DIR is resolved against the current directory and cleaned: pages/../ref given in
    // /exam becomes /exam/ref, which is also the folder the printed lines name.
    for (const QString &line :
         check::measureReference(QDir::cleanPath(QDir(folder).absolutePath())))
        printLine(line);
    return 0;
}

// The three commands run alone: not with --batch, not with each other.
void checkCommands(const ToolOptions &options)
{
    // The commands as typed, gathered before anything is refused, so that --verify with
    // --write-exam-data is refused under both names.
    QStringList given;
    for (const QString &name : {VerifyName, WriteExamDataName, MeasureReferenceName}) {
        if (!options.isSet(name))
            continue;
        QString text = QStringLiteral("--") + name;
        if (name == MeasureReferenceName)
            text += QLatin1Char(' ') + options.value(name);
        given.append(text);
    }
    // Without a command, the one combination refused here is --skip-broken without --batch.
    if (given.isEmpty()) {
        if (options.isSet(SkipBrokenName) && !options.batch)
            throw LabError(ErrorKind::InvalidArgument, QStringLiteral("--skip-broken"),
                           QStringLiteral("use it with --batch"));
        return;
    }
    // The order of these tests decides which option the message names: --verify --batch
    // --skip-broken is refused for --batch.
    if (options.batch)
        throw LabError(ErrorKind::InvalidArgument, QStringLiteral("--batch"), CommandUsage);
    if (options.isSet(SkipBrokenName))
        throw LabError(ErrorKind::InvalidArgument, QStringLiteral("--skip-broken"), CommandUsage);
    if (given.size() > 1)
        throw LabError(ErrorKind::InvalidArgument, given.join(QLatin1Char(' ')), CommandUsage);
}

} // namespace

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the files it reads and writes in its folder.
    const ToolInfo info{
        .tool = QStringLiteral("check"),
        .about = QStringLiteral(
            "The theory grader. It reads the answer keys answer1.db and answer2.db in its folder, "
            "grades every answer folder result/<ExamNumber><name>/ (answer.tmp, the saved pages "
            "and pictures, email.db of the mail folder result/<ExamNumber>/) and writes one row "
            "per examinee to check.xls and check.xlsx in its folder. Settings: check.ini "
            "(ExamMailDomain), scramble.ini (ScrambleKey), exam.ini (the exam's pages, pictures "
            "and mail subject)."),
        .commands =
            {
                {QCommandLineOption(VerifyName,
                                    QStringLiteral("check every answer folder as grading would "
                                                   "and list each one that would stop it; "
                                                   "writes nothing; exit 1 when any would")),
                 runVerify},
                {QCommandLineOption(WriteExamDataName,
                                    QStringLiteral("write the built-in exam data as a commented "
                                                   "exam.ini into the folder (never over one)")),
                 runWriteExamData},
                {QCommandLineOption(MeasureReferenceName,
                                    QStringLiteral("print the exam.ini lines measured from the "
                                                   "reference pages and pictures in DIR"),
                                    QStringLiteral("DIR")),
                 runMeasureReference},
                {QCommandLineOption(SkipBrokenName,
                                    QStringLiteral("with --batch: pass over each answer folder "
                                                   "whose grading fails, name it on stderr and "
                                                   "exit 2")),
                 {}},
            },
        .check = checkCommands};
    // info is captured by reference, which holds because it lives in main until this call returns.
    return runToolMainWithStatus(argc, argv, info, [&info](const ToolOptions &options) {
        // Loaded first, so that a malformed exam.ini ends the run before the sheets are looked at
        // or replaced.
        const check::GradeTables tables = check::loadGradeTables(options.folder);
        // A locked sheet is a warning here and not a stop: grading goes on after it.
        for (const QString &sheet : lockedSheets(check::resultSheets(options.folder)))
            printErrorLine(info.tool + QStringLiteral(": ") + openSheetWarning(sheet));
        check::GradingOptions grading;
        grading.skipBroken = options.isSet(SkipBrokenName);
        const check::GradingOutcome outcome = check::RunGrading(options.folder, tables, grading);
        printLine(check::completionText(outcome.graded));
        printLine(check::sheetsText(options.folder));
        for (const check::FolderFailure &folder : outcome.skipped)
            printErrorLine(
                QStringLiteral("check: skipped %1: %2").arg(folder.folder, folder.failure));
        // Folders passed over change the status and not the summary: 40 graded and 1 skipped still
        // prints both lines above, then returns 2.
        return outcome.skipped.isEmpty() ? 0 : SkippedStatus;
    });
}
