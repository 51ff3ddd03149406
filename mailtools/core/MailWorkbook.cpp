#include "MailWorkbook.h"

#include "MailMark.h"

#include "Workbook.h"

namespace lab::mail {

namespace {

// The cells every row ends with: three label and score pairs and the file name.
constexpr qsizetype FixedCells = 7;

const QString HeaderCells[] = {QStringLiteral("考号"),   QStringLiteral("抄送"),
                               QStringLiteral("主题"),   QStringLiteral("内容"),
                               QStringLiteral("文件名"), QStringLiteral("备注")};
const QString SubjectByHandNote = QStringLiteral("主题为明文，需人工核对");
const QString ExtraSendersNote = QStringLiteral("多个发件人行：");
const QString NoteSeparator = QStringLiteral("；");

// A score cell as a number; a text cell (无标题) stays text.
void scoreCell(Workbook &book, int row, int column, const QString &cell)
{
    bool isNumber = false;
    const double value = cell.trimmed().toDouble(&isNumber);
    if (isNumber)
        book.number(0, row, column, value);
    else
        book.text(0, row, column, cell);
}

} // namespace

void MailRows::cell(const QString &text)
{
    m_cells.append(text);
}

void MailRows::endRow()
{
    const QStringList cells = std::exchange(m_cells, {});
    MailRow row;
    row.notes = std::exchange(m_notes, {});
    row.writtenSenders = std::exchange(m_senders, {});
    const qsizetype senders = qMax<qsizetype>(0, cells.size() - FixedCells);
    row.senders = cells.first(senders);
    row.cc = cells.value(senders + 1);
    row.subject = cells.value(senders + 3);
    row.content = cells.value(senders + 5);
    row.fileName = cells.value(senders + 6);
    m_rows.append(std::move(row));
}

QString mailRowNotes(const MailRow &row)
{
    QStringList notes;
    if (row.senders.contains(SenderErrorCell))
        notes.append(DomainErrorNote);
    // The grader names a mail alone when its subject is the exam's in plain text.
    if (row.notes.contains(row.fileName))
        notes.append(SubjectByHandNote);
    if (row.senders.size() > 1)
        notes.append(ExtraSendersNote + (row.writtenSenders.size() == row.senders.size()
                                             ? row.writtenSenders
                                             : row.senders)
                                            .mid(1)
                                            .join(QLatin1Char(' ')));
    return notes.join(NoteSeparator);
}

void WriteMailWorkbook(const QString &path, const QList<MailRow> &rows)
{
    Workbook book(path);
    const int sheet = book.addSheet(QStringLiteral("邮件成绩"));
    int c = 0;
    for (const QString &cell : HeaderCells)
        book.text(sheet, 0, c++, cell, Workbook::Style::Header);
    int r = 1;
    for (const MailRow &row : rows) {
        book.text(sheet, r, 0, row.senders.value(0), Workbook::Style::Text);
        scoreCell(book, r, 1, row.cc);
        scoreCell(book, r, 2, row.subject);
        scoreCell(book, r, 3, row.content);
        book.text(sheet, r, 4, row.fileName, Workbook::Style::Text);
        book.text(sheet, r, 5, mailRowNotes(row));
        ++r;
    }
    book.freezeFirstRow(sheet);
    book.autoFilter(sheet, r - 1, int(std::size(HeaderCells)) - 1);
    book.columnWidth(sheet, 0, 3, 8);
    book.columnWidth(sheet, 4, 4, 24);
    book.columnWidth(sheet, 5, 5, 40);
    book.save();
}

} // namespace lab::mail
