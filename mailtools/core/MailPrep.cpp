#include "MailPrep.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"

namespace lab::mail {

QString rosterExamNumber(const QString &line, const QString &item)
{
    const QString trimmed = trimSpaces(line);
    const qsizetype tab = trimmed.indexOf(QLatin1Char('\t')) + 1;
    if (tab == 0)
        throw LabError(ErrorKind::InvalidArgument, item,
                       QStringLiteral("no tab after the exam number"));
    return leftChars(trimmed, tab - 1, item);
}

QString unsafeFolderReason(const QString &examNumber)
{
    if (examNumber.isEmpty())
        return QStringLiteral("empty exam number names the email folder itself");
    // Only dots: ".", ".." and, on Windows, longer runs all resolve outside one plain folder.
    if (examNumber.count(QLatin1Char('.')) == examNumber.size())
        return QStringLiteral("exam number \"%1\" is not a folder name").arg(examNumber);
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

namespace {

// Keeps the kind and the system's words of a failure, and adds the roster line it came from.
[[noreturn]] void rethrowAt(const LabError &error, const QString &rosterLine)
{
    throw LabError(error.kind(), error.item() + QStringLiteral(", for ") + rosterLine,
                   error.detail());
}

} // namespace

void PrepareMailFolders(const QString &appFolder)
{
    const QString rosterPath = joinPath(appFolder, QLatin1StringView(RosterFile));
    AnsiLineReader roster(rosterPath);
    const QString emailFolder = joinPath(appFolder, QLatin1StringView(EmailFolder));
    const QString userData = joinPath(appFolder, QLatin1StringView(UserDataFile));
    const QString templateMail = joinPath(appFolder, QLatin1StringView(TemplateMailFile));
    for (qsizetype lineNumber = 1; !roster.atEnd(); ++lineNumber) {
        const QString rosterLine = QStringLiteral("%1 line %2").arg(rosterPath).arg(lineNumber);
        const QString examNumber = rosterExamNumber(roster.readLine(), rosterLine);
        if (const QString reason = unsafeFolderReason(examNumber); !reason.isEmpty())
            throw LabError(ErrorKind::PathFileAccess, rosterLine, reason);
        const QString folder = joinPath(emailFolder, examNumber);
        try {
            makeFolder(folder);
            copyFile(userData, joinPath(folder, QLatin1StringView(UserDataFile)));
            copyFile(templateMail, joinPath(folder, QLatin1StringView(TemplateMailFile)));
        } catch (const LabError &error) {
            rethrowAt(error, rosterLine);
        }
    }
}

} // namespace lab::mail
