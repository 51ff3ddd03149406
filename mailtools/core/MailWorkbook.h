#pragma once

#include "Sheet.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lab::mail {

// The workbook beside oe2.xls.
inline constexpr char MailWorkbookFile[] = "oe2.xlsx";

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

private:
    QStringList m_cells;
    QStringList m_notes;
    QStringList m_senders;
    QList<MailRow> m_rows;
};

// The notes column of a row: 域名错未批, a subject in plain text, more than one sender line.
QString mailRowNotes(const MailRow &row);

// Writes oe2.xlsx: a header and one row per mail in the order of oe2.xls: exam number and
// file name as text, the scores as numbers, the notes. Throws WriteFailed naming `path`.
void WriteMailWorkbook(const QString &path, const QList<MailRow> &rows);

} // namespace lab::mail
