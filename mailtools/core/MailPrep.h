#pragma once

#include <QString>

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

// The ExamNumber of a roster line: the text before its first tab once the spaces at both
// ends are gone. Throws InvalidArgument naming `item` when the line holds no tab.
QString rosterExamNumber(const QString &line, const QString &item);

// Empty when `examNumber` names one plain folder inside email/, else why it does not.
QString unsafeFolderReason(const QString &examNumber);

// Creates email/<ExamNumber>/ for every line of ks.txt with copies of userdata.rec and
// 1212121212.eml. Stops at the first failing line, naming it; the lines before stay done.
void PrepareMailFolders(const QString &appFolder);

} // namespace lab::mail
