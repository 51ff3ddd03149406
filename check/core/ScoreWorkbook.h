#pragma once

#include "Sheet.h"
#include "Workbook.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lab::check {

// One row of check.xls as the grading wrote it.
struct ScoreRow
{
    QString examNumber;
    QString name;
    QList<bool> trueFalse; // right or wrong, item by item
    QList<bool> choice;
    QList<double> scores; // the cells after the second subtotal: typing count, IE1, IE2, OE1

    friend bool operator==(const ScoreRow &, const ScoreRow &) = default;
};

// Takes the rows of check.xls from the sheet as they are written, the header row passed over;
// a row counts once it ends, so a run that stops keeps only its whole rows.
class ScoreRows : public SheetRowListener
{
public:
    void cell(const QString &text) override;
    void endRow() override;
    const QList<ScoreRow> &rows() const { return m_rows; }

private:
    QStringList m_cells;
    bool m_headerSeen = false;
    QList<ScoreRow> m_rows;
};

// The summary of a run: one figure set per score column, one per item.
struct ColumnFigures
{
    QString label;
    int count = 0; // rows that have the column
    double mean = 0;
    double minimum = 0;
    double maximum = 0;
};

struct ItemFigures
{
    QString label; // 判1 ... 选10
    int count = 0; // rows that have the item
    int right = 0;
    QString flag; // said when nobody or everybody got it right
};

struct ScoreSummary
{
    int examinees = 0;
    QList<ColumnFigures> columns;
    QList<ItemFigures> items;
};

ScoreSummary summarize(const QList<ScoreRow> &rows);

// An answer folder a run passed over, and why.
struct SkippedFolder
{
    QString folder; // as shown
    QString reason; // the failure that its grading met
};

// Writes check.xlsx: sheet "成绩" with the header of check.xls and the rows sorted by exam
// number (exam numbers and names as text, every score and count a number, the two subtotals
// filled in), sheet "统计" with the summary and, when the run passed over answer folders,
// sheet "未批阅" listing them with their reasons. Throws WriteFailed naming `path`.
void WriteScoreWorkbook(const QString &path, QList<ScoreRow> rows,
                        const QList<SkippedFolder> &skipped = {});
// The same workbook written and synced beside `path`; replaceTarget() on it puts it in place,
// dropping it removes it.
std::unique_ptr<Workbook> WriteScoreWorkbookAside(const QString &path, QList<ScoreRow> rows,
                                                  const QList<SkippedFolder> &skipped = {});

} // namespace lab::check
