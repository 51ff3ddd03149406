#include "DayJobs.h"

#include "FileSystem.h"
#include "Grading.h"
#include "LabError.h"
#include "MailMark.h"
#include "MailPrep.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QDir>

#include <mutex>

using namespace Qt::StringLiterals;

namespace lab::examday {

namespace {

// The current folder is the process's: the seal jobs take turns with it.
std::mutex &currentFolderLock()
{
    static std::mutex lock;
    return lock;
}

// Runs `job` with `folder` as the current folder. A failure naming a file of it by its bare
// name names it by its whole path, as it is read once the current folder is back.
template <typename Job> auto inCurrentFolder(const QString &folder, Job job)
{
    const std::lock_guard guard(currentFolderLock());
    const QString before = QDir::currentPath();
    scramble::EnterSealFolder(folder, true);
    struct Back
    {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};
    try {
        return job();
    } catch (const LabError &error) {
        if (error.item().isEmpty() || QDir::isAbsolutePath(error.item()))
            throw;
        throw LabError(error.kind(), joinPath(folder, error.item()), error.detail());
    }
}

} // namespace

QString packRoster(const ExamPaths &paths)
{
    scramble::PackRoster(paths.prepare(), LoadScrambleKey(paths.prepare()));
    return u"已写出 prepare/ks.db"_s;
}

QString packQuestions(const ExamPaths &paths)
{
    scramble::PackQuestions(paths.prepare(), LoadScrambleKey(paths.prepare()));
    return u"已写出 prepare/question1.sys … question4.sys"_s;
}

QString sealTexts(const ExamPaths &paths)
{
    return inCurrentFolder(paths.seal(), [] {
        return scramble::SealResultText(scramble::SealTextFiles(LoadScrambleKey(QString()), [] {}));
    });
}

scramble::SealCount countSealState(const QString &folder)
{
    return inCurrentFolder(folder,
                           [] { return scramble::CountSealState(LoadScrambleKey(QString())); });
}

QString prepareMailFolders(const ExamPaths &paths)
{
    mail::PrepareMailFolders(paths.prepare());
    return mail::ResultHint;
}

QString gradeAnswers(const ExamPaths &paths, bool skipBroken)
{
    const check::GradeTables tables = check::loadGradeTables(paths.grade());
    check::GradingOptions options;
    options.skipBroken = skipBroken;
    const check::GradingOutcome outcome = check::RunGrading(paths.grade(), tables, options);
    QStringList lines{check::completionText(outcome.graded), check::sheetsText(paths.grade())};
    lines += check::skippedLines(outcome.skipped);
    return lines.join(QLatin1Char('\n'));
}

QString gradeMails(const ExamPaths &paths, const std::function<void(const QString &)> &note)
{
    return mail::gradingDoneLines(mail::GradeMails(paths.grade(), note)).join(QLatin1Char('\n'));
}

} // namespace lab::examday
