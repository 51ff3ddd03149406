#include "ExamineeScan.h"

#include "CheckConstants.h"

#include "AnsiText.h"
#include "LabError.h"

#include <fcntl.h>

#include <cerrno>

namespace lab::check {

AnswerFolder answerFolderOf(const QString &resultsPath, const QString &name)
{
    AnswerFolder folder;
    folder.name = name;
    folder.path = FolderRef(resultsPath).pathOf(name);
    folder.shown = shownName(name);
    folder.examNumber = leftCharacters(folder.shown, ExamNumberLength);
    folder.examinee = midCharacters(folder.shown, ExamNumberLength);
    return folder;
}

LabError tooManyFolders(const AnswerFolder &folder)
{
    return LabError(ErrorKind::SubscriptOutOfRange, folder.path,
                    QStringLiteral("more than %1 answer folders").arg(MaxExaminees));
}

ExamineeScan scanExaminees(const QString &appFolder, bool stopAtLimit)
{
    ExamineeScan scan;
    QString spelt;
    scan.resultsFd = FileHandle(openIn(FolderRef(appFolder), QString::fromLatin1(ResultFolder),
                                       O_RDONLY | O_DIRECTORY, true, &spelt));
    const int openError = errno;
    scan.resultsPath = joinPath(appFolder, spelt);
    // No folder there (or a file in its place): no answer folders. Any other failure is the
    // listing's own, reported by the listing by path.
    if (!scan.resultsFd.isOpen() && (openError == ENOENT || openError == ENOTDIR))
        return scan;
    // A link is listed as what it is, never as a folder, so no answer folder lies outside.
    // "." and ".." never qualify by name; every other entry's attribute value comes from the
    // one look the listing takes at it.
    const int everything = Attr::Hidden | Attr::System | Attr::Directory;
    for (const ListedEntry &entry :
         listEntriesWithInfo(scan.results(), QStringLiteral("*.*"), everything)) {
        if (entry.attributes == (Attr::Directory | Attr::ReadOnly)) {
            AnswerFolder folder = answerFolderOf(scan.resultsPath, entry.name);
            if (characterCount(folder.shown) >= MinExamineeFolderLength)
                scan.readOnly.append(std::move(folder));
            continue;
        }
        if (entry.attributes != Attr::Directory)
            continue;
        AnswerFolder folder = answerFolderOf(scan.resultsPath, entry.name);
        if (characterCount(folder.shown) < MinExamineeFolderLength)
            continue;
        if (scan.folders.size() == MaxExaminees) {
            if (!stopAtLimit)
                throw tooManyFolders(folder);
            scan.beyondLimit = std::move(folder);
            break;
        }
        scan.folders.append(std::move(folder));
    }
    return scan;
}

} // namespace lab::check
