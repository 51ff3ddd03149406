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
    return trimmed.left(tab - 1);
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

void PrepareMailFolders(const QString &appFolder)
{
    const QString rosterPath = findEntry(appFolder, QLatin1StringView(RosterFile));
    AnsiLineReader roster(rosterPath);
    // A roster saved as UTF-8 from a spreadsheet starts with a byte-order mark that would
    // otherwise become part of the first exam number.
    roster.skipUtf8Bom();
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
    QList<Prepared> lines;
    for (qsizetype lineNumber = 1; !roster.atEnd(); ++lineNumber) {
        const QString rosterLine = QStringLiteral("%1 line %2").arg(rosterPath).arg(lineNumber);
        const QString examNumber = rosterExamNumber(roster.readLine(), rosterLine);
        if (const QString reason = unsafeFolderReason(examNumber); !reason.isEmpty())
            throw LabError(ErrorKind::PathFileAccess, rosterLine, reason);
        for (const Prepared &earlier : std::as_const(lines)) {
            // The workstations' file systems do not tell letter case apart.
            if (earlier.examNumber.compare(examNumber, Qt::CaseInsensitive) == 0)
                throw LabError(ErrorKind::PathFileAccess, rosterLine,
                               QStringLiteral("exam number \"%1\" repeats %2")
                                   .arg(examNumber, earlier.rosterLine));
        }
        if (const QString folder = findEntry(emailFolder, examNumber); fileExists(folder))
            throw LabError(ErrorKind::PathFileAccess,
                           folder + QStringLiteral(", for ") + rosterLine,
                           QStringLiteral("already exists"));
        lines.append({examNumber, rosterLine});
    }
    QStringList done;
    for (const Prepared &line : std::as_const(lines)) {
        const QString folder = joinPath(emailFolder, line.examNumber);
        try {
            makeFolder(folder);
            replaceFile(joinPath(folder, QLatin1StringView(UserDataFile)), userDataBytes);
            replaceFile(joinPath(folder, QLatin1StringView(TemplateMailFile)), templateBytes);
        } catch (const LabError &error) {
            QString detail = error.detail();
            if (!done.isEmpty())
                detail += (detail.isEmpty() ? QString() : QStringLiteral("; ")) +
                          QStringLiteral("already prepared: ") + done.join(QStringLiteral(", "));
            throw LabError(error.kind(), error.item() + QStringLiteral(", for ") + line.rosterLine,
                           detail);
        }
        done.append(line.examNumber);
    }
}

} // namespace lab::mail
