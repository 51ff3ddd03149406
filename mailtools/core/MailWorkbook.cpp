/*
 * Turns the grader's rows into a workbook sorted by exam number, with scores as numbers and a
 * column of notes. MailRows collects cells, notes and senders as they arrive, and endRow cuts them
 * into one MailRow. WriteMailWorkbook then sorts the collected rows and writes one line for each,
 * using scoreCell for the scores and mailRowNotes for the last column.
 */
#include "MailWorkbook.h"

#include "MailMark.h"

#include "Workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab::mail {

QStringList resultSheets(const QString &appFolder)
{
    return {appFolder + QLatin1Char('/') + QLatin1StringView(MailSheetFile),
            appFolder + QLatin1Char('/') + QLatin1StringView(MailWorkbookFile)};
}

namespace {

// The cells every row ends with: three label and score pairs and the file name.
constexpr qsizetype FixedCells = 7;

// In the order of columns 0 to 5 as WriteMailWorkbook fills them; HeaderMeanings must keep the
// same order. The length of this array also sets the last column of the filter.
const QString HeaderCells[] = {QStringLiteral("考号"),   QStringLiteral("抄送"),
                               QStringLiteral("主题"),   QStringLiteral("内容"),
                               QStringLiteral("文件名"), QStringLiteral("备注")};
const QString HeaderMeanings[] = {u"发件人考号"_s, u"抄送分（无抄送行得2分）"_s,
                                  u"主题分"_s,     u"正文分"_s,
                                  u"邮件文件"_s,   u"需人工核对之处"_s};
const QString SubjectByHandNote = QStringLiteral("主题为明文，需人工核对");
const QString NoSubjectNote = u"无主题行（oe2.xls 记为无标题）"_s;
const QString ExtraSendersNote = QStringLiteral("多个发件人行：");
const QString NoteSeparator = QStringLiteral("；");

// A score cell as a number; any other cell (无标题) leaves it empty, which the notes explain.
void scoreCell(Workbook &book, int row, int column, const QString &cell)
{
    // Trimmed because the cells come padded: " 2 " becomes "2" and is written as the number 2. At
    // most 9 digits take the short way, since 999999999 still fits an int.
    const QStringView text = QStringView(cell).trimmed();
    // The scores are whole numbers of a digit or two: read without the general reader.
    if (!text.isEmpty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        book.number(0, row, column, double(text.toInt()), Workbook::Style::Centred);
        return;
    }
    // Signs, decimals and longer numbers end up here; text that does not parse, or an empty cell,
    // writes nothing.
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    if (isNumber)
        book.number(0, row, column, value, Workbook::Style::Centred);
}

} // namespace

void MailRows::cell(const QString &text)
{
    m_cells.append(text);
}

void MailRows::endRow()
{
    // The three lists are emptied as they are taken, so the next mail starts with none of this
    // one's cells, notes or senders.
    const QStringList cells = std::exchange(m_cells, {});
    MailRow row;
    row.notes = std::exchange(m_notes, {});
    row.writtenSenders = std::exchange(m_senders, {});
    // The number of sender cells varies, so it is found from the row's length: 9 cells give 2
    // senders, with the scores at 3, 5 and 7 and the file name at 8. In a row shorter than 7 cells
    // there are no senders, and value() gives an empty string for a missing cell.
    const qsizetype senders = qMax<qsizetype>(0, cells.size() - FixedCells);
    row.senders = cells.first(senders);
    row.cc = cells.value(senders + 1);
    row.subject = cells.value(senders + 3);
    row.content = cells.value(senders + 5);
    row.fileName = cells.value(senders + 6);
    m_rows.append(std::move(row));
}

QList<MailRow> MailRows::takeRows()
{
    // Cells left from an unfinished row would lengthen the next one and be counted as its senders.
    m_cells.clear();
    m_notes.clear();
    m_senders.clear();
    return std::exchange(m_rows, {});
}

QString mailRowNotes(const MailRow &row)
{
    QStringList notes;
    if (row.senders.contains(SenderErrorCell))
        notes.append(DomainErrorNote);
    if (row.subject == NoSubjectCell)
        notes.append(NoSubjectNote);
    // The grader names a mail alone when its subject is the exam's in plain text.
    if (row.notes.contains(row.fileName))
        notes.append(SubjectByHandNote);
    // The first sender already stands in column 0, so mid(1) lists only the others. The numbers as
    // written are used only when there is one per sender cell; otherwise the two lists do not pair
    // up and the cells themselves are shown.
    if (row.senders.size() > 1)
        notes.append(ExtraSendersNote + (row.writtenSenders.size() == row.senders.size()
                                             ? row.writtenSenders
                                             : row.senders)
                                            .mid(1)
                                            .join(QLatin1Char(' ')));
    return notes.join(NoteSeparator);
}

void WriteMailWorkbook(const QString &path, const QList<MailRow> &rows, const MailBookTitle &title)
{
    // By exam number as check.xlsx; the mails without one last.
    QList<const MailRow *> sorted;
    // Pointers are sorted instead of copies, so `rows` must stay unchanged until the lines are
    // written.
    for (const MailRow &row : rows)
        sorted.append(&row);
    // Numbers compare as text, so "10" comes before "9". The stable sort keeps mails with the same
    // number in the order they were graded.
    std::stable_sort(sorted.begin(), sorted.end(), [](const MailRow *a, const MailRow *b) {
        const QStringView x = a->senders.isEmpty() ? QStringView() : QStringView(a->senders[0]);
        const QStringView y = b->senders.isEmpty() ? QStringView() : QStringView(b->senders[0]);
        // When just one of the two is empty, the filled one goes first.
        if (x.isEmpty() != y.isEmpty())
            return y.isEmpty();
        return x < y;
    });
    Workbook book(path);
    const QString sheetName = u"邮件成绩"_s;
    const int sheet = book.addSheet(sheetName);
    int c = 0;
    for (const QString &cell : HeaderCells)
        book.text(sheet, 0, c++, cell, Workbook::Style::Caption);
    c = 0;
    book.rowHeight(sheet, 1, 30);
    for (const QString &cell : HeaderMeanings)
        book.text(sheet, 1, c++, cell, Workbook::Style::Caption);
    // Rows 0 and 1 hold the headers, so mails start at 2; after the loop r is one past the last
    // row.
    int r = 2;
    for (const MailRow *each : sorted) {
        const MailRow &row = *each;
        book.text(sheet, r, 0, row.senders.value(0), Workbook::Style::Text);
        scoreCell(book, r, 1, row.cc);
        scoreCell(book, r, 2, row.subject);
        scoreCell(book, r, 3, row.content);
        book.text(sheet, r, 4, row.fileName, Workbook::Style::Text);
        book.text(sheet, r, 5, mailRowNotes(row));
        ++r;
    }
    book.freezePanes(sheet, 2, 1);
    // The filter starts at the second header row: with 3 mails r is 5 and it covers rows 1 to 4,
    // with none only row 1.
    book.autoFilter(sheet, 1, r - 1, int(std::size(HeaderCells)) - 1);
    const QDate date = title.date.isValid() ? title.date : QDate::currentDate();
    QString header = title.examName.isEmpty() ? sheetName : title.examName + u"  "_s + sheetName;
    book.printLayout(sheet, {header + u"  "_s + date.toString(u"yyyy-MM-dd"_s), 2, 1});
    book.columnWidth(sheet, 0, 0, 10);
    book.columnWidth(sheet, 1, 3, 12);
    book.columnWidth(sheet, 4, 4, 24);
    book.columnWidth(sheet, 5, 5, 40);
    book.save();
}

} // namespace lab::mail
