#pragma once

#include <QString>
#include <QStringList>

namespace lab::mail {

// The roster, the prepared files copied into every examinee's folder, and the folder that
// receives one subfolder per roster line; all in the AppFolder.
inline constexpr char RosterFile[] = "ks.txt";
inline constexpr char UserDataFile[] = "userdata.rec";
inline constexpr char TemplateMailFile[] = "1212121212.eml";
inline constexpr char EmailFolder[] = "email";

inline const QString PrepareCaption = QStringLiteral("开始");
inline const QString RosterHint = QStringLiteral("要求ks.txt、Userdata.rec和邮件文件在当前文件夹");
inline const QString ResultHint = QStringLiteral("结果在email文件夹");

// Empty when `examNumber` names one plain folder inside email/, else why it does not.
QString unsafeFolderReason(const QString &examNumber);

// What a run that ended made: one folder per roster line, inside email/.
struct MailPrepSummary
{
    qsizetype folders = 0;
    QString emailFolder; // email/ as spelt on disk
};

// The text that tells a person what the run made (the window shows it, --batch prints it), one
// line each.
QStringList preparedLines(const MailPrepSummary &summary);

// Creates email/<ExamNumber>/ for every line of ks.txt with copies of userdata.rec and
// 1212121212.eml. The roster is read as lab::readRoster reads it (GBK, or UTF-8 by the suite's
// rule); a line without a tab (an empty one too) fails as InvalidArgument naming it. Every
// line is checked before the first folder is made; an email/ that is a symbolic link is
// refused (PathFileAccess), never followed. Stops at the first folder that cannot be made,
// naming it and its line, and the folders made before it.
MailPrepSummary PrepareMailFolders(const QString &appFolder);

} // namespace lab::mail
