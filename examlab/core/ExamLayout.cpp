/*
 * Derives the path of each part of an exam folder from one root, judges whether a folder is laid
 * out that way, and creates what is missing. The judging returns at the first obstacle: nothing
 * there, not a folder, no access, then stage folders missing. Judging and creating share one list
 * of stage folders, so a folder added to it is both demanded and made.
 */
#include "ExamLayout.h"

#include "FileSystem.h"
#include "LabError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lab::examday {

ExamPaths::ExamPaths(const QString &folder) : root(QDir::cleanPath(QDir(folder).absolutePath())) {}

QString ExamPaths::prepare() const
{
    return joinPath(root, QString::fromLatin1(PrepareFolder));
}

QString ExamPaths::seal() const
{
    return joinPath(root, QString::fromLatin1(SealFolder));
}

QString ExamPaths::console() const
{
    return joinPath(root, QString::fromLatin1(ConsoleFolder));
}

QString ExamPaths::archives() const
{
    return joinPath(root, QString::fromLatin1(ArchivesFolder));
}

QString ExamPaths::grade() const
{
    return joinPath(root, QString::fromLatin1(GradeFolder));
}

QString ExamPaths::result() const
{
    return joinPath(grade(), QString::fromLatin1(ResultFolder));
}

QString ExamPaths::mails() const
{
    return joinPath(grade(), QString::fromLatin1(MailsFolder));
}

QString ExamPaths::email() const
{
    return joinPath(prepare(), QString::fromLatin1(EmailFolder));
}

QStringList ExamPaths::stageFolders() const
{
    return {prepare(), seal(), console(), archives(), grade()};
}

namespace {

const QString ExpectedText =
    u"考试文件夹里应有五个子文件夹：prepare（准备）、seal（加密文本）、console（监控）、"
    u"archives（考生压缩包）和 grade（阅卷）。"_s;

} // namespace

LayoutCheck checkLayout(const QString &folder)
{
    const ExamPaths paths(folder);
    LayoutCheck check;
    struct stat info
    {
    };
    // stat follows links, so a link to a folder passes as the folder and a dangling one counts as
    // missing. An errno other than ENOENT, such as from a parent that cannot be entered, leaves
    // open whether the path exists.
    if (::stat(native(paths.root).constData(), &info) != 0) {
        check.kind = errno == ENOENT ? LayoutKind::Missing : LayoutKind::Unreadable;
        check.text = check.kind == LayoutKind::Missing
                         ? u"找不到文件夹 %1。"_s.arg(paths.root) + ExpectedText
                         : u"无法打开 %1。"_s.arg(paths.root);
        return check;
    }
    if (!S_ISDIR(info.st_mode)) {
        check.kind = LayoutKind::NotFolder;
        check.text = u"%1 是一个文件，不是文件夹。请选择考试文件夹。"_s.arg(paths.root);
        return check;
    }
    // Without the right to enter, the stage folders would look missing below, and the text would
    // blame the layout instead of the permissions.
    if (::access(native(paths.root).constData(), R_OK | X_OK) != 0) {
        check.kind = LayoutKind::Unreadable;
        check.text =
            u"没有权限读取文件夹 %1：请让本用户可以读取它（chmod u+rx）。"_s.arg(paths.root);
        return check;
    }
    for (const QString &stage : paths.stageFolders()) {
        if (!entryIsFolder(stage))
            check.missing.append(QFileInfo(stage).fileName());
    }
    if (check.missing.isEmpty()) {
        check.kind = LayoutKind::Laid;
        return check;
    }
    check.kind = LayoutKind::NotLaid;
    // Hidden and system entries count too: a folder holding only a dot file is not empty.
    check.empty =
        QDir(paths.root)
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    check.text = u"%1 不是考试文件夹：缺少 %2。"_s.arg(paths.root, check.missing.join(u"、"_s)) +
                 ExpectedText;
    return check;
}

void createLayout(const QString &folder)
{
    const ExamPaths paths(folder);
    // Parents stand before their children. When makeFolder throws, the folders made so far stay,
    // and a second call passes over them.
    QStringList wanted{paths.root};
    wanted += paths.stageFolders();
    wanted += {paths.email(), paths.result(), paths.mails()};
    for (const QString &path : wanted) {
        if (!entryIsFolder(path))
            makeFolder(path);
    }
}

} // namespace lab::examday
