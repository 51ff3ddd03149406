#pragma once

#include <QString>
#include <QStringList>

// One exam folder holds the whole day in five subfolders, each the folder of the tools of one
// stage: prepare/ (rosterpack, questionpack, mailprep), seal/ (textseal), console/ (server),
// archives/ (the examinees' archives as collected) and grade/ (check, mailmark, unpack-answers'
// result/).
namespace lab::examday {

inline constexpr char PrepareFolder[] = "prepare";
inline constexpr char SealFolder[] = "seal";
inline constexpr char ConsoleFolder[] = "console";
inline constexpr char ArchivesFolder[] = "archives";
inline constexpr char GradeFolder[] = "grade";
inline constexpr char ResultFolder[] = "result";
inline constexpr char MailsFolder[] = "ornel";
inline constexpr char EmailFolder[] = "email";
inline constexpr char ServerLogFile[] = "server.log";
inline constexpr char ServerSettingsFile[] = "server.ini";

// The paths of one exam folder's parts, all absolute.
struct ExamPaths
{
    explicit ExamPaths(const QString &root);

    QString root;
    QString prepare() const;
    QString seal() const;
    QString console() const;
    QString archives() const;
    QString grade() const;
    QString result() const; // grade/result
    QString mails() const;  // grade/ornel
    QString email() const;  // prepare/email
    // The five stage folders, in the day's order.
    QStringList stageFolders() const;
};

enum class LayoutKind {
    Laid,       // the five folders are there
    Missing,    // nothing at that path
    NotFolder,  // a file (or something else) in its place
    Unreadable, // a folder that cannot be listed or entered
    NotLaid,    // a folder without (some of) the five
};

struct LayoutCheck
{
    LayoutKind kind = LayoutKind::Missing;
    QStringList missing; // the stage folders that are not there (NotLaid)
    bool empty = false;  // NotLaid: the folder holds nothing at all
    // What the window says: what was found and what was expected there.
    QString text;
};

// Looks at `root` without changing anything.
LayoutCheck checkLayout(const QString &root);

// Creates `root` when it is missing and every stage folder that is missing, with grade/result,
// grade/ornel and prepare/email; never touches an entry that exists. Throws PathFileAccess or
// PathNotFound naming the folder that could not be made.
void createLayout(const QString &root);

} // namespace lab::examday
