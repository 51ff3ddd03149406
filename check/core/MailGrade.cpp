#include "MailGrade.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "Settings.h"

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

qint16 MailSettingsGrade(const QString &appFolder, const QString &examineeFolder,
                         const QString &examMailDomain)
{
    const QString results = joinPath(appFolder, QString::fromLatin1(ResultFolder));
    const QString examNumber = leftCharacters(examineeFolder, ExamNumberLength);
    qint16 value = 0;
    {
        AnsiLineReader reader(
            joinPath(listedPath(results, examineeFolder), QString::fromLatin1(MailSettings)));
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
    // The mail folder is named by the start of a listed name, a backslash in it included.
    if (listEntries(listedPath(results, examNumber), QString::fromLatin1(MailPattern), AllFiles)
            .isEmpty())
        value += 2;
    return value;
}

} // namespace lab::check
