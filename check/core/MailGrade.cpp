#include "MailGrade.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Settings.h"

#include <cerrno>
#include <fcntl.h>

namespace lab::check {

QString loadExamMailDomain(const QString &appFolder)
{
    const std::optional<QString> value =
        readSetting(joinPath(appFolder, QString::fromLatin1(SettingsFile)),
                    QString::fromLatin1(MailDomainEntry));
    if (!value || value->isEmpty())
        return QString::fromLatin1(DefaultExamMailDomain);
    // Lines 2 to 4 are lower-cased before they are compared; a domain written with capitals
    // would otherwise never match.
    return lowerChars(*value);
}

qint16 MailSettingsGrade(const FolderRef &results, const FolderRef &answerFolder,
                         const AnswerFolder &examinee, const QString &examMailDomain)
{
    // The exam number as the examinee's name shows it, and the folder name it stands for in
    // the bytes of the answer folder's own name.
    const QString &examNumber = examinee.examNumber;
    const QString mailFolder =
        examinee.shown == examinee.name ? examNumber : nameFromBytes(toAnsi(examNumber));
    qint16 value = 0;
    {
        QByteArray bytes;
        const OpenAt at{answerFolder.fd, QString::fromLatin1(MailSettings), false, true};
        const QString path = answerFolder.pathOf(QString::fromLatin1(MailSettings));
        bytes.truncate(readFileInto(bytes, path, at));
        AnsiLineReader reader(path, bytes);
        const QString first = reader.readLine();
        if (!first.startsWith(QLatin1String("No"))) {
            if (first == examNumber)
                value = 1;
            if (lowerChars(reader.readLine()) == examNumber + QLatin1Char('@') + examMailDomain)
                ++value;
            if (lowerChars(reader.readLine()) == examMailDomain)
                ++value;
            if (lowerChars(reader.readLine()) == examMailDomain)
                ++value;
        }
    }
    constexpr int AllFiles = Attr::Hidden | Attr::System;
    // The mail folder is named by the start of a listed name, a backslash in it included. A
    // link there would have a folder elsewhere listed: it stops the run, as a linked paper
    // folder does.
    FileHandle mail;
    try {
        mail = openFolderIn(results, mailFolder, false, false);
    } catch (const LabError &error) {
        if (error.kind() != ErrorKind::PathNotFound)
            throw;
        return value + 2; // no mail folder (or a file in its place): no mail in it
    }
    if (listEntries(results.pathOf(mailFolder), std::move(mail), QString::fromLatin1(MailPattern),
                    AllFiles)
            .isEmpty())
        value += 2;
    return value;
}

} // namespace lab::check
