#pragma once

#include <QList>
#include <QString>

// The roster ks.txt: one examinee a line, the exam number, a tab, the name (further cells are
// not used). Every tool that reads it reads it here, by one rule.
namespace lab {

inline constexpr char RosterFile[] = "ks.txt";

// One line of the roster. The line is trimmed of spaces at both ends (tabs stay); the exam
// number is what stands before its first tab and the name the text between the first and the
// second tab, each trimmed of spaces (the exam number names a mail folder, and the lab's file
// system drops spaces at the end of a folder name anyway). A line without a tab names no
// examinee: `hasTab` is false and both fields are empty; a blank line (spaces only) is such a
// line too.
struct RosterLine
{
    qsizetype lineNumber = 0; // 1-based
    QString text;             // the trimmed line
    bool hasTab = false;
    QString examNumber;
    QString name;

    bool blank() const { return text.isEmpty(); }
};

struct Roster
{
    QString path;
    // The file's encoding: UTF-8 when it begins with the byte-order mark or reads as UTF-8 by
    // the suite's rule (looksUtf8), GBK otherwise. A byte-order mark is passed over.
    bool utf8 = false;
    QList<RosterLine> lines; // every line, blank ones too, in file order

    // The lines that name an examinee (those with a tab), in file order.
    QList<RosterLine> examinees() const;
};

// The roster `bytes` read from (or meant for) `path`.
Roster parseRoster(const QByteArray &bytes, const QString &path);
// Reads the roster file `path`; throws the file's read failure (FileNotFound, PathNotFound,
// PathFileAccess, OpenFailed) naming it.
Roster readRoster(const QString &path);

} // namespace lab
