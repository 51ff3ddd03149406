/*
 * Works out how far each step of the exam day has come by looking at the files of the stage
 * folders, then words the result in Chinese. A step is judged by an ordered chain of tests,
 * missing input first and done last, and the first test that holds decides its state. No progress
 * is stored: states come from file presence, modification times, lengths and row counts, joined by
 * the DayContext and the Reconciliation the caller passes in. readSteps runs the whole list over
 * one shared ResultFacts, so result/ is scanned once. runDryRun fills the outcome that the dry-run
 * step later compares with newer changes.
 */
#include "DaySteps.h"

#include "AnsiText.h"
#include "CheckConstants.h"
#include "DayJobs.h"
#include "ExamData.h"
#include "ExamineeScan.h"
#include "FailureAdvice.h"
#include "FileSystem.h"
#include "Grading.h"
#include "LabError.h"
#include "MailMark.h"
#include "MailPrep.h"
#include "MailWorkbook.h"
#include "Roster.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "SealState.h"

#include <QFileInfo>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace lab::examday {

namespace {

QString inFolder(const QString &folder, const char *name)
{
    return findEntry(folder, QString::fromLatin1(name));
}

// Gives an invalid time when the path cannot be read. Qt orders an invalid time before valid ones,
// so a key file that is gone cannot count as changed after a run.
QDateTime modified(const QString &path)
{
    // The word struct is needed because stat also names the function; the empty braces zero the
    // fields.
    struct stat info
    {
    };
    if (::stat(native(path).constData(), &info) != 0)
        return {};
    // Whole milliseconds, the rest cut off: 5 s and 250999999 ns give 5250. The stale tests are
    // strict, so two files written within the same millisecond count as up to date.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

QString timeText(const QDateTime &when)
{
    return when.toString(u"yyyy-MM-dd HH:mm"_s);
}

// The Chinese text of a failure on one line: what failed and what to do, without the English.
QString oneLineFailure(const std::exception &error)
{
    QString text = windowFailureText(error);
    // The cut must come before the line breaks are replaced, as the mark it looks for begins with
    // two of them. "A\nB\n\n(x)" becomes "A\nB" here and "A；B" below.
    const qsizetype english = text.indexOf(u"\n\n("_s);
    if (english >= 0)
        text.truncate(english);
    return text.replace(QLatin1Char('\n'), u"；"_s);
}

StepStatus status(StepId id, StepState state, const QString &text, QStringList details = {})
{
    return StepStatus{id, state, text, details};
}

// Counts distinct exam numbers, not rows: examinee rows 101, 101 and 102 give 2. consoleStep sets
// its count of logged-in numbers against this, so both must drop duplicates in the same way.
int examineeCount(const Reconciliation &table)
{
    QSet<QString> numbers;
    for (const ReconcileRow &row : table.rows) {
        if (row.kind == ReconcileRow::Kind::Examinee)
            numbers.insert(row.examNumber);
    }
    return int(numbers.size());
}

// Tests run from the source to the target: is there a ks.txt, can it be read, is its encoding
// right, and only then whether ks.db exists, is newer and has the right length. A later test
// relies on the earlier ones having passed.
StepStatus rosterStep(const ExamPaths &paths)
{
    const QString source = inFolder(paths.prepare(), scramble::RosterSource);
    const QString target = inFolder(paths.prepare(), scramble::RosterTarget);
    if (!fileExists(source))
        return status(StepId::Roster, StepState::Missing,
                      u"把名单 ks.txt（每行：考号、制表符、姓名；GBK 编码）放进 prepare/"_s);
    Roster roster;
    // Kept outside the try block, since the length test near the end needs the raw bytes and not
    // the parsed lines.
    QByteArray bytes;
    try {
        bytes = readWholeFile(source);
        roster = parseRoster(bytes, source);
    } catch (const LabError &error) {
        return status(StepId::Roster, StepState::Broken, oneLineFailure(error));
    }
    const int count = int(roster.examinees().size());
    QStringList details;
    // A line with text but no tab is only reported as a detail; it does not change the state.
    // Blank lines are passed over in silence.
    for (const RosterLine &line : roster.lines) {
        if (!line.hasTab && !line.blank())
            details.append(
                u"ks.txt 第%1行没有制表符，不算考生：%2"_s.arg(line.lineNumber).arg(line.text));
    }
    // Comes before any look at ks.db, so a newer ks.db of the right length does not hide a roster
    // in the wrong encoding.
    if (roster.utf8)
        return status(StepId::Roster, StepState::Broken,
                      u"ks.txt 是 UTF-8 编码，考试机读不了：先另存为 GBK 编码（见帮助）"_s,
                      details);
    if (!fileExists(target))
        return status(StepId::Roster, StepState::Ready,
                      u"ks.txt 有 %1 名考生，还没有转换成 ks.db"_s.arg(count), details);
    if (modified(target) < modified(source))
        return status(StepId::Roster, StepState::Stale,
                      u"ks.txt 在转换之后改过：请重新转换（%1 名考生）"_s.arg(count), details);
    // ks.db is expected to hold one byte for each byte of ks.txt that is not a space: 100 bytes
    // with 4 spaces must give 96. This catches a target that is newer by its time but was made
    // from other content.
    const qsizetype expected = bytes.size() - bytes.count(' ');
    // Stays -1 when the length cannot be read. The expected length is never below zero, so such a
    // target falls into the mismatch below and is reported as stale.
    qint64 length = -1;
    try {
        length = fileLength(target);
    } catch (const LabError &) {
    }
    if (length != expected)
        return status(
            StepId::Roster, StepState::Stale,
            u"ks.db 与 ks.txt 对不上（%1 字节，应为 %2）：请重新转换"_s.arg(length).arg(expected),
            details);
    return status(StepId::Roster, StepState::Done, u"ks.db 已是最新，%1 名考生"_s.arg(count),
                  details);
}

// One pass over the question pairs gathers the counts, the encoding faults and the details; the
// state is chosen afterwards. The details therefore cover all the pairs, whichever test decides.
StepStatus questionsStep(const ExamPaths &paths)
{
    int sources = 0;
    int targets = 0;
    bool stale = false;
    QStringList details;
    QStringList utf8;
    for (const scramble::QuestionPair &pair : scramble::QuestionPairs) {
        const QString source = inFolder(paths.prepare(), pair.source);
        const QString target = inFolder(paths.prepare(), pair.target);
        const bool hasSource = fileExists(source);
        const bool hasTarget = fileExists(target);
        // A bool adds 0 or 1, so these two count the files present.
        sources += hasSource;
        targets += hasTarget;
        if (hasSource) {
            try {
                if (looksUtf8(readWholeFile(source)))
                    utf8.append(QString::fromLatin1(pair.source));
            } catch (const LabError &error) {
                details.append(oneLineFailure(error));
            }
        } else {
            details.append(u"%1 不在：转换时会写出空的 %2"_s.arg(QString::fromLatin1(pair.source),
                                                                 QString::fromLatin1(pair.target)));
        }
        // Needs both files: a target whose source was taken away has nothing to be older than and
        // does not make the step stale.
        if (hasTarget && hasSource && modified(target) < modified(source))
            stale = true;
        if (hasTarget) {
            // With -1 as the start value, a file whose length cannot be read is not reported as
            // empty.
            qint64 length = -1;
            try {
                length = fileLength(target);
            } catch (const LabError &) {
            }
            if (length == 0)
                details.append(u"%1 是空的"_s.arg(QString::fromLatin1(pair.target)));
        }
    }
    if (sources == 0)
        return status(StepId::Questions, StepState::Missing,
                      u"把试题 question1.txt … question4.txt 放进 prepare/"_s);
    if (!utf8.isEmpty())
        return status(
            StepId::Questions, StepState::Broken,
            u"%1 是 UTF-8 编码，考试机读不了：先另存为 GBK 编码"_s.arg(utf8.join(u"、"_s)),
            details);
    if (targets == 0)
        return status(StepId::Questions, StepState::Ready,
                      u"有 %1 个试题文件，还没有转换"_s.arg(sources), details);
    // Tested before the count of targets, so three .sys files of which one is older than its
    // source read as stale, not as partly done. The user's next action is the same either way.
    if (stale)
        return status(StepId::Questions, StepState::Stale, u"试题在转换之后改过：请重新转换"_s,
                      details);
    if (targets < 4)
        return status(StepId::Questions, StepState::Partial,
                      u"只有 %1 个 .sys 文件：请重新转换"_s.arg(targets), details);
    return status(StepId::Questions, StepState::Done, u"4 个 .sys 文件已是最新"_s, details);
}

// The folder test comes first because countSealState makes seal/ the current folder of the
// process.
StepStatus sealStep(const ExamPaths &paths)
{
    if (!entryIsFolder(paths.seal()))
        return status(StepId::Seal, StepState::Missing,
                      u"建立 seal/ 文件夹，把要加密的文本文件（*.txt）放进去"_s);
    scramble::SealCount count;
    try {
        // Takes the lock on the current folder that sealTexts also takes, so this reading waits
        // while a seal job runs. Calling it from inside such a job would lock the thread against
        // itself.
        count = countSealState(paths.seal());
    } catch (const LabError &error) {
        return status(StepId::Seal, StepState::Broken, oneLineFailure(error));
    }
    QString text = scramble::SealStateText(count);
    // Drops the three characters of the leading label, as the step already stands beside its own
    // state word.
    if (text.startsWith(u"状态："_s))
        text = text.sliced(3);
    const int total = count.plain + count.sealed + count.undecided;
    if (total == 0)
        return status(StepId::Seal, StepState::Missing,
                      u"seal/ 里没有 txt 文件：把要加密的文本文件放进 seal/"_s);
    // Undecided files alone also land here: 2 undecided and 0 sealed is ready, while 2 undecided
    // and 1 sealed is partly done. Done needs every counted file to be sealed.
    if (count.sealed == 0)
        return status(StepId::Seal, StepState::Ready, text);
    if (count.plain == 0 && count.undecided == 0)
        return status(StepId::Seal, StepState::Done, text, {u"再按一次“加密”会把文件恢复成明文"_s});
    return status(StepId::Seal, StepState::Partial, text);
}

// Inputs come first, then the examinee folders of the roster are looked up under email/. Folders
// there that belong to no roster number are not counted.
StepStatus mailFoldersStep(const ExamPaths &paths, const Reconciliation &table)
{
    // All the missing inputs are gathered before returning, so one message names everything still
    // to be put in place.
    QStringList missing;
    for (const char *name : {mail::RosterFile, mail::UserDataFile, mail::TemplateMailFile}) {
        if (!fileExists(inFolder(paths.prepare(), name)))
            missing.append(QString::fromLatin1(name));
    }
    if (!entryIsFolder(inFolder(paths.prepare(), mail::EmailFolder)))
        missing.append(u"空文件夹 email/"_s);
    if (!missing.isEmpty())
        return status(StepId::MailFolders, StepState::Missing,
                      u"把 %1 放进 prepare/"_s.arg(missing.join(u"、"_s)));
    const QString email = inFolder(paths.prepare(), mail::EmailFolder);
    QSet<QString> numbers;
    int made = 0;
    for (const ReconcileRow &row : table.rows) {
        // A number met a second time is skipped before its folder is looked up. Otherwise one
        // folder would count twice and could make up for another examinee's missing one.
        if (row.kind != ReconcileRow::Kind::Examinee || numbers.contains(row.examNumber))
            continue;
        numbers.insert(row.examNumber);
        made += entryIsFolder(joinPath(email, row.examNumber));
    }
    const int count = int(numbers.size());
    // Tested before the comparison with the roster, so a roster without examinees (0 of 0) reads
    // as waiting and not as done.
    if (made == 0)
        return status(StepId::MailFolders, StepState::Ready,
                      u"名单 %1 人，email/ 里还没有考生文件夹"_s.arg(count));
    if (made < count)
        return status(
            StepId::MailFolders, StepState::Partial,
            u"名单 %1 人中 %2 人有文件夹；已有的文件夹会使准备停下：先清空 email/ 再按"_s.arg(count)
                .arg(made));
    return status(StepId::MailFolders, StepState::Done,
                  u"名单 %1 人都有 email/ 文件夹"_s.arg(count));
}

// Joins three sources: server.ini for readiness, server.log for what happened and the
// reconciliation for who logged in. Faults in the log become details and do not by themselves
// change the state.
StepStatus consoleStep(const ExamPaths &paths, const DayContext &context,
                       const Reconciliation &table)
{
    if (!fileExists(inFolder(paths.console(), "server.ini")))
        return status(StepId::Console, StepState::Missing,
                      u"把 server.ini（第一行写考号的前两位）放进 console/"_s);
    const ServerLogReading log = readServerLog(inFolder(paths.console(), ServerLogFile));
    QStringList details;
    if (!log.failure.isEmpty())
        details.append(u"server.log 读不出：%1"_s.arg(log.failure));
    if (log.unread > 0)
        details.append(u"server.log 有 %1 行看不懂，已跳过"_s.arg(log.unread));
    QSet<QString> loggedIn; // an exam number twice on the roster counts once
    int strangers = 0;
    for (const ReconcileRow &row : table.rows) {
        if (row.kind == ReconcileRow::Kind::Examinee && row.logins > 0)
            loggedIn.insert(row.examNumber);
        // Counts rows off the roster only when their source begins with the word for a login; rows
        // that come from other sources are left out of this figure.
        if (row.kind == ReconcileRow::Kind::NotOnRoster && row.source.startsWith(u"登录"_s))
            ++strangers;
    }
    QString logins = u"名单 %1 人中 %2 人已登录"_s.arg(examineeCount(table)).arg(loggedIn.size());
    if (strangers > 0)
        logins += u"，另有 %1 个考号不在名单"_s.arg(strangers);
    // Replaces the whole login text, since counts without a log would read as if nobody had come.
    if (!log.present)
        logins = u"还没有 server.log"_s;
    // What the caller knows about the process wins, even when it is false; the log decides only
    // when the context holds no value. That is why the text below names the log as its source in
    // that case alone.
    const bool running = context.consoleProcess.value_or(log.runningByLog);
    if (running) {
        QString text = u"正在运行；"_s + logins;
        if (!context.consoleProcess && !log.lastWhen.isEmpty())
            text += u"（按 server.log，最后一行 %1）"_s.arg(log.lastWhen);
        return status(StepId::Console, StepState::Done, text, details);
    }
    // A console that ran and ended with examinees logged in has done its part of the day.
    return status(StepId::Console, !loggedIn.isEmpty() ? StepState::Done : StepState::Ready,
                  (log.present ? u"已结束；"_s : u"没有运行；"_s) + logins, details);
}

struct ArchiveList
{
    QStringList names; // as listed
    QString failure;
};

// Hands a listing error back in `failure` instead of throwing, so the caller can turn it into the
// state of the step.
ArchiveList listArchives(const QString &folder)
{
    ArchiveList list;
    try {
        for (const QString &name : listEntries(FolderRef(folder), u"*.*"_s)) {
            // Suffixes match in either case, and the break adds a name once at most.
            for (const char *suffix : {".rar", ".zip", ".7z"}) {
                if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
                    list.names.append(name);
                    break;
                }
            }
        }
    } catch (const LabError &error) {
        list.failure = oneLineFailure(error);
    }
    return list;
}

// What the steps over grade/ read of result/: looked at once per reading of the steps, as
// three steps ask and result/ may hold thousands of folders.
class ResultFacts
{
public:
    // Keeps only a reference: `paths` must live as long as this object. The cached answers are
    // never refreshed, so a new reading of the steps needs a new object.
    explicit ResultFacts(const ExamPaths &paths) : m_paths(paths) {}

    int folders(QString *failure) const
    {
        // A failed scan also stores a count of 0, which marks the question as asked. Later callers
        // then get the same failure text without scanning again, so they must test `failure`
        // before trusting the 0.
        if (!m_folders) {
            try {
                m_folders = int(check::scanExaminees(m_paths.grade(), true).folders.size());
            } catch (const LabError &error) {
                m_failure = oneLineFailure(error);
                m_folders = 0;
            }
        }
        *failure = m_failure;
        return *m_folders;
    }
    QDateTime newest() const
    {
        // Fetched apart from the folder count because it walks the tree: the walk happens only if
        // a step gets as far as its stale test.
        if (!m_newest)
            m_newest = newestChange(m_paths.result());
        return *m_newest;
    }

private:
    const ExamPaths &m_paths;
    mutable std::optional<int> m_folders;
    mutable QString m_failure;
    mutable std::optional<QDateTime> m_newest;
};

// Matches archives to folders by name alone; what is inside either is not compared. Failures of
// both listings are dealt with first, so a count of 0 further down means there is really nothing
// there.
StepStatus answersStep(const ExamPaths &paths, const ResultFacts &facts)
{
    const ArchiveList archives = listArchives(paths.archives());
    if (!archives.failure.isEmpty())
        return status(StepId::Answers, StepState::Broken, archives.failure);
    QString failure;
    const int folders = facts.folders(&failure);
    if (!failure.isEmpty())
        return status(StepId::Answers, StepState::Broken, failure);
    // Answer folders without any archive still count as collected, for answers that reached
    // result/ by another way.
    if (archives.names.isEmpty()) {
        if (folders > 0)
            return status(StepId::Answers, StepState::Done,
                          u"archives/ 里没有压缩包；result/ 里有 %1 个答卷文件夹"_s.arg(folders));
        return status(StepId::Answers, StepState::Missing,
                      u"把考生的压缩包（.rar、.zip、.7z，文件名为考号和姓名）放进 archives/"_s);
    }
    int unpacked = 0;
    QStringList details;
    // Only the last suffix is cut: "12.a.rar" looks for the folder "12.a". The dot is always
    // found, as listArchives lets through only names ending in one of its suffixes.
    for (const QString &name : archives.names) {
        // unpack-answers names the folder by the archive's name, GBK bytes made UTF-8.
        const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
        if (entryIsFolder(joinPath(paths.result(), stem)) ||
            entryIsFolder(joinPath(paths.result(), shownName(stem))))
            ++unpacked;
        else
            details.append(u"未解压：%1"_s.arg(shownName(name)));
    }
    const int count = int(archives.names.size());
    const QString text =
        u"%1 个压缩包，%2 个已解压；result/ 里有 %3 个答卷文件夹"_s.arg(count).arg(unpacked).arg(
            folders);
    if (unpacked == 0)
        return status(StepId::Answers, StepState::Ready, text, details);
    if (unpacked < count)
        return status(StepId::Answers, StepState::Partial, text, details);
    return status(StepId::Answers, StepState::Done, text);
}

// What grading needs before it can run: the keys and at least one answer folder.
std::optional<StepStatus> gradingInputs(StepId id, const ExamPaths &paths, const ResultFacts &facts,
                                        int *folders)
{
    // Missing keys are reported before result/ is scanned, so the cost of the scan is spared while
    // grading could not run anyway.
    QStringList keys;
    for (const char *name : {check::KeyFileTrueFalse, check::KeyFileChoice}) {
        if (!fileExists(inFolder(paths.grade(), name)))
            keys.append(QString::fromLatin1(name));
    }
    if (!keys.isEmpty())
        return status(id, StepState::Missing,
                      u"把答案文件 %1 放进 grade/"_s.arg(keys.join(u"、"_s)));
    QString failure;
    *folders = facts.folders(&failure);
    if (!failure.isEmpty())
        return status(id, StepState::Broken, failure);
    if (*folders == 0)
        return status(id, StepState::Missing, u"grade/result/ 里还没有答卷文件夹：先解压答卷"_s);
    // An empty result means the caller may go on, and only then is `*folders` above 0. In the
    // other cases the returned status is the step's final answer.
    return std::nullopt;
}

// Shows the outcome of an earlier dry run held in the context; it does not start one. A run that
// was stopped is reported before its age is looked at.
StepStatus dryRunStep(const ExamPaths &paths, const DayContext &context, const ResultFacts &facts)
{
    int folders = 0;
    if (const std::optional<StepStatus> missing =
            gradingInputs(StepId::DryRun, paths, facts, &folders))
        return *missing;
    if (!context.dryRun)
        return status(StepId::DryRun, StepState::Ready,
                      u"%1 个答卷文件夹，还没有试运行"_s.arg(folders));
    const DryRunOutcome &run = *context.dryRun;
    if (!run.stopped.isEmpty())
        return status(StepId::DryRun, StepState::Broken, run.stopped);
    const QString text = u"%1 个答卷文件夹中 %2 个会使阅卷停下（%3 试运行）"_s.arg(run.folders)
                             .arg(run.failures.size())
                             .arg(timeText(run.at));
    // The run's time is its start, so a change made while it was running also counts as later.
    // Staleness outranks the failures found, but those are still listed as details.
    if (facts.newest() > run.at ||
        modified(inFolder(paths.grade(), check::KeyFileTrueFalse)) > run.at ||
        modified(inFolder(paths.grade(), check::KeyFileChoice)) > run.at)
        return status(StepId::DryRun, StepState::Stale,
                      text + u"；之后 result/ 或答案文件改过：请再试运行"_s,
                      run.failures + run.notes);
    return status(StepId::DryRun, run.failures.isEmpty() ? StepState::Done : StepState::Broken,
                  text, run.failures + run.notes);
}

// Counts lines that are not blank, less one for a heading when `header` is set: 31 such lines give
// 30. An unreadable sheet gives 0, which gradeStep, having at least one answer folder, sees as a
// mismatch.
qsizetype sheetRows(const QString &path, bool header)
{
    try {
        AnsiLineReader reader(path);
        qsizetype rows = 0;
        while (!reader.atEnd()) {
            if (!reader.readLine().trimmed().isEmpty())
                ++rows;
        }
        return header && rows > 0 ? rows - 1 : rows;
    } catch (const LabError &) {
        return 0;
    }
}

// The workbook's time stands for the time of grading, while the rows are counted in the text
// sheet. Both have to agree with result/ for the step to be done.
StepStatus gradeStep(const ExamPaths &paths, const ResultFacts &facts)
{
    int folders = 0;
    if (const std::optional<StepStatus> missing =
            gradingInputs(StepId::Grade, paths, facts, &folders))
        return *missing;
    const QString workbook = inFolder(paths.grade(), check::WorkbookFile);
    if (!fileExists(workbook))
        return status(StepId::Grade, StepState::Ready,
                      u"%1 个答卷文件夹，还没有阅卷"_s.arg(folders));
    const QDateTime at = modified(workbook);
    const qsizetype rows = sheetRows(inFolder(paths.grade(), check::SheetFile), true);
    const QString text = u"%1 阅卷，check.xls 有 %2 行"_s.arg(timeText(at)).arg(rows);
    if (facts.newest() > at || modified(inFolder(paths.grade(), check::KeyFileTrueFalse)) > at ||
        modified(inFolder(paths.grade(), check::KeyFileChoice)) > at)
        return status(StepId::Grade, StepState::Stale,
                      text + u"；之后 result/ 或答案文件改过：请重新阅卷"_s);
    // Times alone do not prove that the sheet covers the folders: 30 rows against 31 folders asks
    // for grading again even if nothing is newer.
    if (rows != folders)
        return status(StepId::Grade, StepState::Stale,
                      text + u"；result/ 里现在有 %1 个答卷文件夹：请重新阅卷"_s.arg(folders));
    return status(StepId::Grade, StepState::Done, text);
}

// Unlike gradeStep, this does not compare the row count with the number of mails; the count is
// only shown. The mail sheet is counted without taking off a heading line.
StepStatus mailGradeStep(const ExamPaths &paths)
{
    QStringList mails;
    try {
        mails = listEntries(FolderRef(paths.mails()), u"*.eml"_s);
    } catch (const LabError &error) {
        return status(StepId::MailGrade, StepState::Broken, oneLineFailure(error));
    }
    if (mails.isEmpty())
        return status(StepId::MailGrade, StepState::Missing,
                      u"把收到的邮件（*.eml）放进 grade/ornel/"_s);
    const QString workbook = inFolder(paths.grade(), mail::MailWorkbookFile);
    if (!fileExists(workbook))
        return status(StepId::MailGrade, StepState::Ready,
                      u"%1 封邮件，还没有批阅"_s.arg(mails.size()));
    const QDateTime at = modified(workbook);
    const qsizetype rows = sheetRows(inFolder(paths.grade(), mail::MailSheetFile), false);
    const QString text = u"%1 批阅，oe2.xls 有 %2 行"_s.arg(timeText(at)).arg(rows);
    // This takes in the time of the folder itself, so removing a mail makes the result stale just
    // as adding one does.
    if (newestChange(paths.mails()) > at)
        return status(StepId::MailGrade, StepState::Stale,
                      text + u"；之后 ornel/ 改过：请重新批阅"_s);
    return status(StepId::MailGrade, StepState::Done, text);
}

} // namespace

// The switch has no default, so a compiler that warns about switches can point out a StepId
// without a case. The return after it serves only values outside the enumeration.
QString stepTitle(StepId id)
{
    switch (id) {
    case StepId::Roster:
        return u"名单转换"_s;
    case StepId::Questions:
        return u"试题转换"_s;
    case StepId::Seal:
        return u"文本加密"_s;
    case StepId::MailFolders:
        return u"邮件文件夹"_s;
    case StepId::Console:
        return u"考试监控"_s;
    case StepId::Answers:
        return u"收集答卷"_s;
    case StepId::DryRun:
        return u"试运行"_s;
    case StepId::Grade:
        return u"理论阅卷"_s;
    case StepId::MailGrade:
        return u"邮件阅卷"_s;
    }
    return {};
}

QString stateWord(StepState state)
{
    switch (state) {
    case StepState::Missing:
        return u"缺少文件"_s;
    case StepState::Ready:
        return u"待完成"_s;
    case StepState::Done:
        return u"已完成"_s;
    case StepState::Stale:
        return u"已过期"_s;
    case StepState::Partial:
        return u"部分完成"_s;
    case StepState::Broken:
        return u"有问题"_s;
    }
    return {};
}

namespace {

// The single place that maps a step to its reader, used for one step and for the whole list, so a
// new step has to be added here and in stepTitle.
StepStatus readStepWith(StepId id, const ExamPaths &paths, const DayContext &context,
                        const Reconciliation &table, const ResultFacts &facts)
{
    switch (id) {
    case StepId::Roster:
        return rosterStep(paths);
    case StepId::Questions:
        return questionsStep(paths);
    case StepId::Seal:
        return sealStep(paths);
    case StepId::MailFolders:
        return mailFoldersStep(paths, table);
    case StepId::Console:
        return consoleStep(paths, context, table);
    case StepId::Answers:
        return answersStep(paths, facts);
    case StepId::DryRun:
        return dryRunStep(paths, context, facts);
    case StepId::Grade:
        return gradeStep(paths, facts);
    case StepId::MailGrade:
        return mailGradeStep(paths);
    }
    return {};
}

} // namespace

// The temporary ResultFacts lives until the call returns, which is long enough. Each call scans
// result/ afresh where the step asks for it, so readSteps is cheaper for several steps.
StepStatus readStep(StepId id, const ExamPaths &paths, const DayContext &context,
                    const Reconciliation &table)
{
    return readStepWith(id, paths, context, table, ResultFacts(paths));
}

QList<StepStatus> readSteps(const ExamPaths &paths, const DayContext &context,
                            const Reconciliation &table)
{
    // Shared by the whole loop: the answers, dry-run and grading steps then speak of the same
    // count of folders, even if result/ changes in between.
    const ResultFacts facts(paths);
    QList<StepStatus> steps;
    for (StepId id : AllSteps)
        steps.append(readStepWith(id, paths, context, table, facts));
    return steps;
}

// Two kinds of trouble are kept apart: `stopped` is for what kept the check from running,
// `failures` for single answer folders. Standard exceptions end up in `stopped`, so callers read
// the outcome instead of catching them.
DryRunOutcome runDryRun(const ExamPaths &paths)
{
    DryRunOutcome outcome;
    // Taken before any file is read. Taken at the end, it would hide a change made during the run
    // from dryRunStep.
    outcome.at = QDateTime::currentDateTime();
    try {
        const QString folder = paths.grade();
        const QList<LabError> faults = examDataFaults(folder);
        // Faults in the exam data end the run before the tables are loaded; only the first is
        // shown.
        if (!faults.isEmpty()) {
            outcome.stopped = oneLineFailure(faults.first());
            return outcome;
        }
        const check::VerifyReport report =
            check::VerifyGrading(folder, check::loadGradeTables(folder));
        outcome.folders = report.folders;
        for (const check::FolderFailure &failure : report.failures)
            outcome.failures.append(failure.folder + u"："_s +
                                    chineseFailureOfLine(failure.failure));
        for (const QString &name : report.readOnly)
            outcome.notes.append(u"%1 是只读的，阅卷时会跳过"_s.arg(name));
    } catch (const std::exception &error) {
        outcome.stopped = oneLineFailure(error);
    }
    return outcome;
}

// Takes an English failure line apart again into kind, item and detail, and words it through
// oneLineFailure. A line that begins with no known kind becomes the item of an InvalidArgument
// failure, so its text is not lost.
QString chineseFailureOfLine(const QString &line)
{
    // Relies on the error kinds having consecutive values from FileNotFound to SocketFailed; a
    // kind placed outside that range would not be recognised.
    for (int k = int(ErrorKind::FileNotFound); k <= int(ErrorKind::SocketFailed); ++k) {
        const auto kind = ErrorKind(k);
        const QString prefix = errorKindText(kind) + u": "_s;
        if (!line.startsWith(prefix))
            continue;
        QString item = line.sliced(prefix.size());
        QString detail;
        // "<item> (<detail>)": the detail is the last bracketed part that closes the line.
        if (item.endsWith(QLatin1Char(')'))) {
            // Walking back with a depth count finds the bracket that matches the last one, so a
            // detail may hold brackets itself: "a (1) (no (b))" gives the item "a (1)" and the
            // detail "no (b)".
            int depth = 0;
            for (qsizetype i = item.size() - 1; i >= 0; --i) {
                if (item[i] == QLatin1Char(')'))
                    ++depth;
                else if (item[i] == QLatin1Char('(') && --depth == 0) {
                    // Without a space before it the bracket belongs to the item, so "ks(1)" stays
                    // whole.
                    if (i > 0 && item[i - 1] == QLatin1Char(' ')) {
                        // For "ks.txt (gone)" the size is 13 and i is 7: four characters from
                        // position 8 give "gone", and cutting at 6 also removes the space.
                        detail = item.sliced(i + 1, item.size() - i - 2);
                        item.truncate(i - 1);
                    }
                    break;
                }
            }
        }
        return oneLineFailure(LabError(kind, item, detail));
    }
    return oneLineFailure(LabError(ErrorKind::InvalidArgument, line));
}

// Looks at the folder itself, its entries and the entries of its direct subfolders, but no deeper.
// Folder times matter as much as file times, as adding or removing an entry changes them. Gives an
// invalid time when the folder cannot be read.
QDateTime newestChange(const QString &folder)
{
    qint64 newest = -1;
    const auto take = [&](const struct stat &info) {
        newest =
            std::max(newest, qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    };
    // Held in a std::function so that the lambda can call itself by name. It takes over `fd`:
    // fdopendir owns it on success and closedir then closes it, while on failure it is closed by
    // hand.
    const std::function<void(int, int)> walk = [&](int fd, int depth) {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0)
                continue;
            struct stat info
            {
            };
            // Looks at a link itself and not its target. An entry that vanished since it was
            // listed is skipped, so files may come and go during the walk.
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            take(info);
            if (depth > 0 && S_ISDIR(info.st_mode)) {
                // Opened relative to the open parent folder, and never through a link, so the walk
                // stays inside the tree.
                const int child = ::openat(::dirfd(dir), entry->d_name,
                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                if (child >= 0)
                    walk(child, depth - 1);
            }
        }
        ::closedir(dir);
    };
    struct stat info
    {
    };
    if (::stat(native(folder).constData(), &info) != 0)
        return {};
    // Replaces the starting -1, so a valid result is certain even if the folder cannot be opened
    // for listing afterwards.
    take(info);
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk(fd, 1);
    return QDateTime::fromMSecsSinceEpoch(newest);
}

// A row without a tab has no exam number, so it is named by its line in ks.txt. Examinee rows
// leave the switch and are worded by the last line with their flags joined.
QString rowLine(const ReconcileRow &row)
{
    switch (row.kind) {
    case ReconcileRow::Kind::NoTab:
        return u"ks.txt 第%1行：%2（%3）"_s.arg(row.rosterLine).arg(NoTabFlag, row.name);
    case ReconcileRow::Kind::NotOnRoster:
        return u"%1：%2（%3）"_s.arg(row.examNumber, NotOnRosterFlag, row.source);
    case ReconcileRow::Kind::Examinee:
        break;
    }
    return u"%1 %2：%3"_s.arg(row.examNumber, row.name, row.flags.join(u"、"_s));
}

// Builds the plain text report: the steps with their details indented, then the roster check. The
// flagged rows follow even when ks.txt is missing, since they may come from other sources.
QStringList statusLines(const QList<StepStatus> &steps, const Reconciliation &table)
{
    QStringList lines;
    for (const StepStatus &step : steps) {
        lines.append(u"%1：%2：%3"_s.arg(stepTitle(step.id), stateWord(step.state), step.text));
        for (const QString &detail : step.details)
            lines.append(u"    "_s + detail);
    }
    // Fetched once, so the number in the heading and the rows listed at the end agree.
    const QList<ReconcileRow> flagged = table.flaggedRows();
    if (!table.rosterFound) {
        lines.append(u"名单核对：prepare/ 里没有 ks.txt"_s);
    } else {
        QString head =
            u"名单核对：名单 %1 人，%2 行有缺漏"_s.arg(table.examinees()).arg(flagged.size());
        if (table.rosterUtf8)
            head += u"（ks.txt 是 UTF-8 编码）"_s;
        lines.append(head);
    }
    if (!table.rosterFailure.isEmpty())
        lines.append(u"    ks.txt 读不出：%1"_s.arg(table.rosterFailure));
    for (const QString &failure : table.readFailures)
        lines.append(u"    读不出：%1"_s.arg(failure));
    for (const ReconcileRow &row : flagged)
        lines.append(rowLine(row));
    return lines;
}

} // namespace lab::examday
