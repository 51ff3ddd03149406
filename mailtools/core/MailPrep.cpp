/*
 * Makes one folder per roster line inside the email folder and puts copies of two prepared files
 * in each. PrepareMailFolders works in two passes: the first reads both files into memory and
 * checks the roster lines, with unsafeFolderReason judging each exam number, and throws a LabError
 * at the first bad line; the second makes the folders. The summary it returns goes to
 * preparedLines, which words it for a person.
 */
#include "MailPrep.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Roster.h"

using namespace Qt::StringLiterals;

#include <cerrno>

namespace lab::mail {

QString unsafeFolderReason(const QString &examNumber)
{
    // The dot test below would also hold for an empty string (0 dots, size 0), so this test comes
    // first to give emptiness its own reason.
    if (examNumber.isEmpty())
        return QStringLiteral("empty exam number names the email folder itself");
    // Only dots: ".", ".." and, on Windows, longer runs all resolve outside one plain folder.
    if (examNumber.count(QLatin1Char('.')) == examNumber.size())
        return QStringLiteral("exam number \"%1\" is not a folder name").arg(examNumber);
    // The number becomes a single path component under the email folder, so one bad character
    // refuses it whole: "12/3" would mean a folder 3 inside a folder 12.
    for (const QChar c : examNumber) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("exam number \"%1\" holds a path separator").arg(examNumber);
        if (c == QLatin1Char(':'))
            return QStringLiteral("exam number \"%1\" holds a drive or stream mark")
                .arg(examNumber);
        if (c == QChar::Null)
            return QStringLiteral("exam number holds a null character");
    }
    return {};
}

QStringList preparedLines(const MailPrepSummary &summary)
{
    if (summary.folders == 0)
        return {u"ks.txt 中没有考生，没有建立邮件文件夹"_s};
    return {u"建立了 %1 个考生邮件文件夹，在 %2"_s.arg(summary.folders)
                .arg(shownName(summary.emailFolder))};
}

MailPrepSummary PrepareMailFolders(const QString &appFolder)
{
    const QString rosterPath = findEntry(appFolder, QLatin1StringView(RosterFile));
    const Roster roster = readRoster(rosterPath);
    const QString emailFolder = findEntry(appFolder, QLatin1StringView(EmailFolder));
    refuseLinkedFolder(emailFolder); // the folders are made where email/ is, never elsewhere
    const QString userData = findEntry(appFolder, QLatin1StringView(UserDataFile));
    const QString templateMail = findEntry(appFolder, QLatin1StringView(TemplateMailFile));
    // Everything is read and checked before the first folder is made: a run that stopped part
    // way would leave folders behind that block the next run.
    const QByteArray userDataBytes = readWholeFile(userData);
    const QByteArray templateBytes = readWholeFile(templateMail);
    struct Prepared
    {
        QString examNumber;
        QString rosterLine;
    };
    // The lines accepted so far. The second pass works from this list alone, and rosterLine is
    // kept so that later errors can name the line.
    QList<Prepared> lines;
    for (const RosterLine &line : roster.lines) {
        const QString rosterLine = u"%1 line %2"_s.arg(rosterPath).arg(line.lineNumber);
        if (!line.hasTab)
            throw LabError(ErrorKind::InvalidArgument, rosterLine,
                           u"no tab after the exam number"_s);
        const QString &examNumber = line.examNumber;
        // Tested before findEntry gets the number below, so that no path is built from a number
        // that leads outside the email folder.
        if (const QString reason = unsafeFolderReason(examNumber); !reason.isEmpty())
            throw LabError(ErrorKind::PathFileAccess, rosterLine, reason)
                .at(rosterPath, int(line.lineNumber));
        // Compared with the lines accepted before it, so the later of a pair is refused: after
        // "ab1", "AB1" fails and the message names the line of "ab1".
        for (const Prepared &earlier : std::as_const(lines)) {
            // The workstations' file systems do not tell letter case apart.
            if (earlier.examNumber.compare(examNumber, Qt::CaseInsensitive) == 0)
                throw LabError(ErrorKind::PathFileAccess, rosterLine,
                               QStringLiteral("exam number \"%1\" repeats %2")
                                   .arg(examNumber, earlier.rosterLine))
                    .at(rosterPath, int(line.lineNumber));
        }
        // A folder left by an earlier run stops this one instead of being filled again. EEXIST is
        // set by hand, as no system call has failed here.
        if (const QString folder = findEntry(emailFolder, examNumber); fileExists(folder))
            throw LabError(ErrorKind::PathFileAccess,
                           folder + QStringLiteral(", for ") + rosterLine,
                           QStringLiteral("already exists"))
                .at(folder)
                .withSystemCode(EEXIST);
        lines.append({examNumber, rosterLine});
    }
    // The folders are made inside email/ itself: a link there would put them elsewhere.
    if (!lines.isEmpty() && entryIsLink(emailFolder))
        throw LabError(ErrorKind::PathFileAccess, emailFolder, u"a symbolic link, not followed"_s);
    QStringList done;
    for (const Prepared &line : std::as_const(lines)) {
        const QString folder = joinPath(emailFolder, line.examNumber);
        try {
            makeFolder(folder);
            replaceFile(joinPath(folder, QLatin1StringView(UserDataFile)), userDataBytes);
            replaceFile(joinPath(folder, QLatin1StringView(TemplateMailFile)), templateBytes);
        } catch (const LabError &error) {
            // With 101 and 102 finished and 103 failing, the detail ends in "already prepared:
            // 101, 102"; the "; " is put in only when there is a detail to part it from.
            QString detail = error.detail();
            if (!done.isEmpty())
                detail += (detail.isEmpty() ? QString() : QStringLiteral("; ")) +
                          QStringLiteral("already prepared: ") + done.join(QStringLiteral(", "));
            throw error.reworded(error.item() + QStringLiteral(", for ") + line.rosterLine, detail);
        }
        // Added only after both copies are written, so a folder whose copying failed is not listed
        // as prepared, though it may be on disk.
        done.append(line.examNumber);
    }
    return {done.size(), emailFolder};
}

} // namespace lab::mail
