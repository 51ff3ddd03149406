#pragma once

#include "ScoreWorkbook.h"

#include "ExamLayout.h"
#include "ServerLogins.h"

#include <QList>
#include <QString>
#include <QStringList>

// Who is missing where: the roster of prepare/ against the logins of console/server.log, the
// answer folders of grade/result, the archives of archives/, the mails of grade/ornel and the
// rows of grade/check.xls and grade/oe2.xls.
namespace lab::examday {

inline const QString NotLoggedInFlag = QStringLiteral("未登录");
inline const QString NoAnswersFlag = QStringLiteral("无答卷");
inline const QString NoMailFlag = QStringLiteral("无邮件");
inline const QString NotOnRosterFlag = QStringLiteral("不在名单");
inline const QString NoTabFlag = QStringLiteral("没有制表符");
inline const QString TwiceOnRosterFlag = QStringLiteral("名单中重复");
inline const QString TwoArchivesFlag = QStringLiteral("多个压缩包");
inline const QString TwoFoldersFlag = QStringLiteral("多个答卷文件夹");

inline const QString ReconcileWorkbookFile = QStringLiteral("名单核对.xlsx");

struct ReconcileRow
{
    enum class Kind {
        Examinee,    // a roster line with a tab
        NoTab,       // a roster line without a tab (names nobody; listed so it is mended)
        NotOnRoster, // an answer folder, archive, mail or login whose exam number is not listed
    };
    Kind kind = Kind::Examinee;
    QString examNumber; // trimmed
    QString name;
    qsizetype rosterLine = 0;
    QString source; // NotOnRoster: 答卷文件夹, 压缩包, 邮件 or 登录, then its name
    int logins = 0;
    QStringList answerFolders; // shown names
    QStringList archives;
    QStringList mails;
    bool graded = false;     // a row of check.xls
    QStringList checkScores; // check.xls cells after the name, when graded
    QStringList mailScores;  // oe2.xls scores (cc, subject, content), when graded
    QStringList flags;

    bool flagged() const { return !flags.isEmpty(); }
    friend bool operator==(const ReconcileRow &, const ReconcileRow &) = default;
};

struct Reconciliation
{
    bool rosterFound = false;
    bool rosterUtf8 = false;
    QString rosterFailure;    // a roster that is there and cannot be read
    QStringList readFailures; // folders or files that could not be read (named)
    // Which columns have begun: a flag is only raised once its stage has started (a log, an
    // answer folder or archive, a mail, a check.xls), so the morning's table is not all red.
    bool loginsKnown = false;
    bool answersKnown = false;
    bool mailsKnown = false;
    bool gradedKnown = false;
    bool mailGradedKnown = false;
    QList<ReconcileRow> rows; // roster lines in file order, then the rows not on the roster

    int examinees() const;
    QList<ReconcileRow> flaggedRows() const;
    friend bool operator==(const Reconciliation &, const Reconciliation &) = default;
};

// The inputs as read from the folders; reconcile(paths) reads them itself.
struct ReconcileInputs
{
    QByteArray roster; // ks.txt's bytes; rosterFound false when there is none
    bool rosterFound = false;
    ServerLogReading log;
    QStringList answerFolders; // shown names of grade/result's answer folders
    QStringList archives;      // shown names of the archives of archives/
    QStringList mails;         // shown names of grade/ornel/*.eml
    bool checkSheetFound = false;
    QList<QStringList> checkRows; // check.xls rows below its header, cells trimmed
    bool mailSheetFound = false;
    QList<check::MailScore> mailRows; // oe2.xls rows, as check reads them
};

Reconciliation reconcile(const ReconcileInputs &inputs);
Reconciliation reconcile(const ExamPaths &paths);

// The exam number an answer folder, archive or mail name begins with: its first 6 characters.
QString examNumberOfName(const QString &shownName);

// The table's cells for a row: what the window and the workbook show.
QString loginCell(const ReconcileRow &row, bool known);
QString listCell(const QStringList &items, bool known);

// Writes grade/名单核对.xlsx: one row per roster line, then the rows not on the roster, with
// check.xls's and oe2.xls's scores beside them. Throws WriteFailed naming the file.
QString writeReconcileWorkbook(const ExamPaths &paths, const Reconciliation &table);

} // namespace lab::examday
