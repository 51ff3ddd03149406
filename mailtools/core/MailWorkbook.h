#pragma once

#include "Sheet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lab::mail {

// The workbook beside oe2.xls.
inline constexpr char MailWorkbookFile[] = "oe2.xlsx";
// The two sheets a grading run replaces in the AppFolder: oe2.xls and oe2.xlsx.
QStringList resultSheets(const QString &appFolder);

// One row of oe2.xls as the grader wrote it, with the notes it gave on that mail.
struct MailRow
{
    QStringList senders; // the sender cells: an exam number or "错误" per sender line
    QString cc;          // the score cells as written (" 2 "), the subject maybe "无标题"
    QString subject;
    QString content;
    QString fileName;
    QStringList notes;
    QStringList writtenSenders; // per sender cell, the exam number as the line writes it
};

// Takes the rows of oe2.xls from the sheet as they are written, and the notes the grader gives
// while a mail is read (note() before the row ends).
class MailRows : public SheetRowListener
{
public:
    void cell(const QString &text) override;
    void endRow() override;
    void note(const QString &text) { m_notes.append(text); }
    void sender(const QString &examNumber) { m_senders.append(examNumber); }
    const QList<MailRow> &rows() const { return m_rows; }
    // The rows so far, and nothing begun is kept.
    QList<MailRow> takeRows();

private:
    QStringList m_cells;
    QStringList m_notes;
    QStringList m_senders;
    QList<MailRow> m_rows;
};

// The notes column of a row: 域名错未批, a subject in plain text, more than one sender line.
QString mailRowNotes(const MailRow &row);

// What the printed pages of oe2.xlsx show at their top: the exam's name and a date (today
// when not valid).
struct MailBookTitle
{
    QString examName;
    QDate date;
};

// Writes oe2.xlsx: the header, a second header row saying in Chinese what each column is, and
// one row per mail sorted by exam number (mails of the same number, and those without one at
// the end, in the order of oe2.xls): exam number and file name as text, the scores as
// numbers (a mail without a subject line: an empty cell and a note), the notes. The sheet
// prints landscape, one page wide, the header rows and the exam number on every page.
// Throws WriteFailed naming `path`.
void WriteMailWorkbook(const QString &path, const QList<MailRow> &rows,
                       const MailBookTitle &title = {});

} // namespace lab::mail
