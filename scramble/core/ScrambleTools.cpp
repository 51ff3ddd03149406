#include "ScrambleTools.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Roster.h"
#include "ScrambleCodec.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::scramble {

namespace {

// Makes `work` durable and gives it the permissions of `original`, then renames it over
// `original`: readers never see a missing or half-written file, whatever fails in between.
void replaceWith(const QString &work, const QString &original)
{
    struct stat st
    {
    };
    if (::stat(native(original).constData(), &st) != 0)
        throwSystemError(ErrorKind::DeleteFailed, original, errno);
    // A read-only file is not replaced, just as it could not be deleted.
    if (entryAttributes(original) & Attr::ReadOnly)
        throw LabError(ErrorKind::PathFileAccess, original, QStringLiteral("read-only"))
            .withSystemCode(EACCES);

    const int fd = ::open(native(work).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, work, errno);
    const bool synced = ::fchmod(fd, st.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    const int syncErr = errno;
    ::close(fd);
    if (!synced)
        throwSystemError(ErrorKind::WriteFailed, work, syncErr);

    if (::rename(native(work).constData(), native(original).constData()) != 0)
        throwSystemError(ErrorKind::RenameFailed, work + QStringLiteral(" -> ") + original, errno);
}

// The files staff prepare for the workstations must be GBK: the workstations show a UTF-8
// text as garbage.
void refuseUtf8(const QString &path, const QByteArray &bytes)
{
    if (!looksUtf8(bytes))
        return;
    throw LabError(ErrorKind::InvalidArgument, path,
                   QStringLiteral("the file is UTF-8, but the workstations read GBK; convert it "
                                  "with iconv -f UTF-8 -t GBK, or choose the GBK (Simplified "
                                  "Chinese) character set when saving it from a spreadsheet "
                                  "program"));
}

// Writes the scrambled `bytes` of `source` over `target` in one step.
void packInto(const QString &source, const QByteArray &bytes, const QString &target,
              bool dropSpaces, quint8 key)
{
    replaceFile(target, scrambled(bytes, dropSpaces, key));
    checkScrambledLength(source, bytes.size());
}

// What a run that stopped part way had already done, for its failure line.
[[noreturn]] void rethrowWithDone(const LabError &error, const QStringList &done,
                                  const QString &what)
{
    if (done.isEmpty())
        throw;
    QString detail = error.detail();
    if (!detail.isEmpty())
        detail += QStringLiteral("; ");
    detail += what + done.join(QStringLiteral(", "));
    throw error.reworded(error.item(), detail);
}

// A folder without any of the four question files is the wrong folder, not an exam with no
// questions: refused before anything is made, naming the four.
void requireAQuestionFile(const QString &folder)
{
    QStringList names;
    for (const QuestionPair &pair : QuestionPairs) {
        const QString path = findEntry(folder, QString::fromLatin1(pair.source));
        if (fileExists(path) || entryIsLink(path))
            return;
        names.append(QString::fromLatin1(pair.source));
    }
    throw LabError(ErrorKind::FileNotFound, joinPath(folder, names.join(QStringLiteral(", "))),
                   QStringLiteral("none of the four question files is there"));
}

} // namespace

RosterPackResult PackRoster(const QString &folder, quint8 key)
{
    // A missing roster is a failure: an empty ks.db would log nobody in.
    const QString source = findEntry(folder, QString::fromLatin1(RosterSource));
    const QByteArray bytes = readScrambleSource(source, false);
    refuseUtf8(source, bytes);
    RosterPackResult result;
    result.target = joinPath(folder, QString::fromLatin1(RosterTarget));
    packInto(source, bytes, result.target, true, key);
    for (const RosterLine &line : parseRoster(bytes, source).lines) {
        if (line.blank())
            continue;
        ++result.lines;
        if (!line.hasTab)
            result.withoutTab.append(line.lineNumber);
    }
    return result;
}

QStringList RosterPackLines(const RosterPackResult &result)
{
    QStringList lines = {QStringLiteral("已写出%1：名单共%2行")
                             .arg(shownItem(QDir::toNativeSeparators(result.target)))
                             .arg(result.lines)};
    if (!result.withoutTab.isEmpty()) {
        // A handful of line numbers is enough to find the fault in the spreadsheet.
        constexpr qsizetype Shown = 5;
        QStringList numbers;
        for (qsizetype i = 0; i < std::min(Shown, result.withoutTab.size()); ++i)
            numbers.append(QString::number(result.withoutTab[i]));
        lines.append(QStringLiteral("其中%1行没有制表符，不是考生行：第%2行%3")
                         .arg(result.withoutTab.size())
                         .arg(numbers.join(QStringLiteral("、")))
                         .arg(result.withoutTab.size() > Shown ? QStringLiteral("等") : QString()));
    }
    return lines;
}

void PackQuestions(const QString &folder, quint8 key)
{
    // All four are read and checked before the first is written. An exam may use fewer than
    // four questions: a missing question file is created empty.
    requireAQuestionFile(folder);
    QStringList sources;
    QList<QByteArray> contents;
    for (const QuestionPair &pair : QuestionPairs) {
        sources.append(findEntry(folder, QString::fromLatin1(pair.source)));
        contents.append(readScrambleSource(sources.last(), true));
        refuseUtf8(sources.last(), contents.last());
    }
    QStringList done;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString target =
            joinPath(folder, QString::fromLatin1(QuestionPairs[size_t(i)].target));
        try {
            packInto(sources[i], contents[i], target, false, key);
        } catch (const LabError &error) {
            rethrowWithDone(error, done, QStringLiteral("already packed: "));
        }
        done.append(target);
    }
}

QuestionPackResult DescribePackedQuestions(const QString &folder)
{
    QuestionPackResult result;
    for (const QuestionPair &pair : QuestionPairs) {
        const QString target = joinPath(folder, QString::fromLatin1(pair.target));
        result.targets.append(target);
        if (fileLength(target) == 0)
            result.empty.append(target);
    }
    return result;
}

QStringList QuestionPackLines(const QString &folder, const QuestionPackResult &result)
{
    auto names = [](const QStringList &paths, bool sources) {
        QStringList shown;
        for (const QString &path : paths) {
            QString name = path.section(QLatin1Char('/'), -1);
            if (sources)
                name = name.left(name.size() - 3) + QStringLiteral("txt");
            shown.append(shownItem(name));
        }
        return shown.join(QStringLiteral("、"));
    };
    QStringList lines = {
        QStringLiteral("已写出%1：%2")
            .arg(names(result.targets, false), shownItem(QDir::toNativeSeparators(folder)))};
    if (!result.empty.isEmpty())
        lines.append(QStringLiteral("其中%1为空（%2没有内容）")
                         .arg(names(result.empty, false), names(result.empty, true)));
    return lines;
}

namespace {

// A file to be sealed: a regular file, not a link, that can be read and replaced, within the
// codec's limit. Throws its failure.
void checkSealable(const QString &name)
{
    struct stat st
    {
    };
    if (::lstat(native(name).constData(), &st) != 0)
        throwSystemError(ErrorKind::FileNotFound, name, errno);
    if (S_ISLNK(st.st_mode))
        throw LabError(ErrorKind::PathFileAccess, name,
                       QStringLiteral("a symbolic link, not followed"))
            .withSystemCode(ELOOP);
    if (!S_ISREG(st.st_mode))
        throwNotRegularFile(name, st.st_mode);
    if (::access(native(name).constData(), R_OK) != 0)
        throwSystemError(ErrorKind::OpenFailed, name, errno);
    if ((st.st_mode & S_IWUSR) == 0)
        throw LabError(ErrorKind::PathFileAccess, name, QStringLiteral("read-only"))
            .withSystemCode(EACCES);
    if (::access(native(name).constData(), W_OK) != 0)
        throwSystemError(ErrorKind::PathFileAccess, name, errno);
    if (qint64(st.st_size) > ScrambleLimit)
        throw LabError(ErrorKind::Overflow, name,
                       QStringLiteral("%1 bytes, at most %2").arg(st.st_size).arg(ScrambleLimit));
}

} // namespace

int SealTextFiles(quint8 key, const std::function<void()> &yield, SealCount *before)
{
    const QStringList names = listEntries(QString(), QString::fromLatin1(SealPattern));
    if (names.size() > SealListCapacity)
        throw LabError(ErrorKind::SubscriptOutOfRange, names[SealListCapacity],
                       QStringLiteral("more than %1 text files").arg(SealListCapacity));
    // Every file is checked before the first is changed: a run that stopped at one would leave
    // the folder half sealed, and the next run would turn it round.
    for (const QString &name : names) {
        checkSealable(name);
        yield();
    }
    if (before) {
        *before = {};
        for (const QString &name : names) {
            switch (textState(readWholeFile(name), key)) {
            case TextState::Plain:
                ++before->plain;
                break;
            case TextState::Sealed:
                ++before->sealed;
                break;
            case TextState::Undecided:
                ++before->undecided;
                break;
            }
        }
    }
    const QString work = QString::fromLatin1(SealWorkFile);
    QStringList done;
    for (const QString &name : names) {
        try {
            ScrambleCopy(name, work, false, key, false);
            replaceWith(work, name);
        } catch (const LabError &error) {
            rethrowWithDone(error, done, QStringLiteral("already sealed: "));
        }
        done.append(name);
        yield();
    }
    return int(names.size());
}

void EnterSealFolder(const QString &folder, bool given)
{
    if (given && !QDir::setCurrent(folder))
        throw LabError(ErrorKind::PathNotFound, folder);
}

QString SealResultText(int count)
{
    return QStringLiteral("转换了") + QString::number(count) + QStringLiteral("个文件");
}

QString SealResultText(int count, const SealCount &before)
{
    const QString text = SealResultText(count);
    // Where no file told its state (empty files, single words), the run cannot say more.
    if (count == 0 || before.plain + before.sealed == 0)
        return text;
    if (before.plain == count)
        return text + QStringLiteral("（加密）");
    if (before.sealed == count)
        return text + QStringLiteral("（还原）");
    QStringList parts;
    if (before.plain > 0)
        parts.append(QStringLiteral("加密%1个").arg(before.plain));
    if (before.sealed > 0)
        parts.append(QStringLiteral("还原%1个").arg(before.sealed));
    if (before.undecided > 0)
        parts.append(QStringLiteral("%1个无法判断").arg(before.undecided));
    return text + QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}

} // namespace lab::scramble
