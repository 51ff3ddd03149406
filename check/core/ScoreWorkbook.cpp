#include "ScoreWorkbook.h"

#include "CheckConstants.h"

#include "Workbook.h"

#include <algorithm>
#include <optional>

namespace lab::check {

namespace {

// Header cells: exam number, name, 10 true/false items, subtotal, 10 choice items, subtotal,
// then the score columns.
constexpr int HeaderItems = 10;
constexpr int FirstScoreHeader = 2 + HeaderItems + 1 + HeaderItems + 1;

const QString ScoresSheet = QStringLiteral("成绩");
const QString SummarySheet = QStringLiteral("统计");
const QString SkippedSheet = QStringLiteral("未批阅");
const QString NobodyRightFlag = QStringLiteral("全部为0，请核对答案文件");
const QString EverybodyRightFlag = QStringLiteral("全部答对，请核对答案文件");

double cellNumber(const QString &text)
{
    return text.trimmed().toDouble();
}

int rightCount(const QList<bool> &items)
{
    return int(std::count(items.begin(), items.end(), true));
}

} // namespace

void ScoreRows::cell(const QString &text)
{
    m_cells.append(text);
}

void ScoreRows::endRow()
{
    const QStringList cells = std::exchange(m_cells, {});
    if (!std::exchange(m_headerSeen, true))
        return;
    ScoreRow row;
    row.examNumber = cells.value(0);
    row.name = cells.value(1);
    qsizetype i = 2;
    const auto items = [&](QList<bool> &into) {
        for (; i < cells.size() && cells[i] != SubtotalCell; ++i)
            into.append(cells[i] == RightCell);
        ++i; // the subtotal
    };
    items(row.trueFalse);
    items(row.choice);
    for (; i < cells.size(); ++i)
        row.scores.append(cellNumber(cells[i]));
    m_rows.append(std::move(row));
}

ScoreSummary summarize(const QList<ScoreRow> &rows)
{
    ScoreSummary summary;
    summary.examinees = int(rows.size());

    const auto addColumn = [&](const QString &label, auto valueOf) {
        ColumnFigures figures;
        figures.label = label;
        double sum = 0;
        for (const ScoreRow &row : rows) {
            const std::optional<double> value = valueOf(row);
            if (!value)
                continue;
            figures.minimum = figures.count == 0 ? *value : std::min(figures.minimum, *value);
            figures.maximum = figures.count == 0 ? *value : std::max(figures.maximum, *value);
            sum += *value;
            ++figures.count;
        }
        figures.mean = figures.count == 0 ? 0 : sum / figures.count;
        summary.columns.append(figures);
    };
    addColumn(QStringLiteral("小计（判）"),
              [](const ScoreRow &row) { return std::optional<double>(rightCount(row.trueFalse)); });
    addColumn(QStringLiteral("小计（选）"),
              [](const ScoreRow &row) { return std::optional<double>(rightCount(row.choice)); });
    qsizetype scoreColumns = std::size(HeaderCells) - FirstScoreHeader;
    for (const ScoreRow &row : rows)
        scoreColumns = std::max(scoreColumns, row.scores.size());
    for (qsizetype c = 0; c < scoreColumns; ++c) {
        const QString label = FirstScoreHeader + c < qsizetype(std::size(HeaderCells))
                                  ? HeaderCells[FirstScoreHeader + c]
                                  : QStringLiteral("第%1列").arg(FirstScoreHeader + c + 1);
        addColumn(label, [c](const ScoreRow &row) {
            return c < row.scores.size() ? std::optional<double>(row.scores[c]) : std::nullopt;
        });
    }

    const auto addItems = [&](const QString &prefix, QList<bool> ScoreRow::*items) {
        qsizetype count = HeaderItems;
        for (const ScoreRow &row : rows)
            count = std::max(count, (row.*items).size());
        for (qsizetype k = 0; k < count; ++k) {
            ItemFigures figures;
            figures.label = prefix + QString::number(k + 1);
            for (const ScoreRow &row : rows) {
                if (k < (row.*items).size()) {
                    ++figures.count;
                    figures.right += (row.*items)[k] ? 1 : 0;
                }
            }
            if (figures.count > 0 && figures.right == 0)
                figures.flag = NobodyRightFlag;
            else if (figures.count > 0 && figures.right == figures.count)
                figures.flag = EverybodyRightFlag;
            summary.items.append(figures);
        }
    };
    addItems(QStringLiteral("判"), &ScoreRow::trueFalse);
    addItems(QStringLiteral("选"), &ScoreRow::choice);
    return summary;
}

namespace {

void writeScores(Workbook &book, const QList<ScoreRow> &rows)
{
    const int sheet = book.addSheet(ScoresSheet);
    int lastColumn = 0;
    for (const QString &cell : HeaderCells)
        book.text(sheet, 0, lastColumn++, cell, Workbook::Style::Header);
    --lastColumn;
    int r = 1;
    for (const ScoreRow &row : rows) {
        int c = 0;
        book.text(sheet, r, c++, row.examNumber, Workbook::Style::Text);
        book.text(sheet, r, c++, row.name, Workbook::Style::Text);
        for (const QList<bool> *items : {&row.trueFalse, &row.choice}) {
            for (const bool right : *items)
                book.number(sheet, r, c++, right ? 1 : 0);
            book.number(sheet, r, c++, rightCount(*items));
        }
        for (const double score : row.scores)
            book.number(sheet, r, c++, score);
        lastColumn = std::max(lastColumn, c - 1);
        ++r;
    }
    book.freezeFirstRow(sheet);
    book.autoFilter(sheet, r - 1, lastColumn);
    book.columnWidth(sheet, 0, 1, 10);
    book.columnWidth(sheet, 2, lastColumn, 6);
}

void writeSummary(Workbook &book, const ScoreSummary &summary)
{
    using Style = Workbook::Style;
    const int sheet = book.addSheet(SummarySheet);
    int r = 0;
    book.text(sheet, r, 0, QStringLiteral("考生人数"), Style::Header);
    book.number(sheet, r, 1, summary.examinees);
    r += 2;
    const QString columnHeader[] = {QStringLiteral("成绩项"), QStringLiteral("平均"),
                                    QStringLiteral("最低"), QStringLiteral("最高")};
    for (int c = 0; c < int(std::size(columnHeader)); ++c)
        book.text(sheet, r, c, columnHeader[c], Style::Header);
    ++r;
    for (const ColumnFigures &column : summary.columns) {
        book.text(sheet, r, 0, column.label);
        if (column.count > 0) {
            book.number(sheet, r, 1, column.mean, Style::Decimal);
            book.number(sheet, r, 2, column.minimum);
            book.number(sheet, r, 3, column.maximum);
        }
        ++r;
    }
    ++r;
    const QString itemHeader[] = {QStringLiteral("题目"), QStringLiteral("人数"),
                                  QStringLiteral("答对人数"), QStringLiteral("答对比例"),
                                  QStringLiteral("提示")};
    for (int c = 0; c < int(std::size(itemHeader)); ++c)
        book.text(sheet, r, c, itemHeader[c], Style::Header);
    ++r;
    for (const ItemFigures &item : summary.items) {
        book.text(sheet, r, 0, item.label);
        book.number(sheet, r, 1, item.count);
        book.number(sheet, r, 2, item.right);
        if (item.count > 0)
            book.number(sheet, r, 3, double(item.right) / item.count, Style::Percent);
        book.text(sheet, r, 4, item.flag);
        ++r;
    }
    book.columnWidth(sheet, 0, 0, 12);
    book.columnWidth(sheet, 1, 3, 10);
    book.columnWidth(sheet, 4, 4, 28);
}

// The answer folders a run passed over: a row each, in listing order, with the failure.
void writeSkipped(Workbook &book, const QList<SkippedFolder> &skipped)
{
    using Style = Workbook::Style;
    const int sheet = book.addSheet(SkippedSheet);
    book.text(sheet, 0, 0, QStringLiteral("答卷文件夹"), Style::Header);
    book.text(sheet, 0, 1, QStringLiteral("未批阅的原因"), Style::Header);
    int r = 1;
    for (const SkippedFolder &folder : skipped) {
        book.text(sheet, r, 0, folder.folder, Style::Text);
        book.text(sheet, r, 1, folder.reason, Style::Text);
        ++r;
    }
    book.freezeFirstRow(sheet);
    book.columnWidth(sheet, 0, 0, 24);
    book.columnWidth(sheet, 1, 1, 90);
}

} // namespace

std::unique_ptr<Workbook> WriteScoreWorkbookAside(const QString &path, QList<ScoreRow> rows,
                                                  const QList<SkippedFolder> &skipped)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow &a, const ScoreRow &b) {
        return a.examNumber < b.examNumber;
    });
    auto book = std::make_unique<Workbook>(path);
    writeScores(*book, rows);
    writeSummary(*book, summarize(rows));
    if (!skipped.isEmpty())
        writeSkipped(*book, skipped);
    book->saveAside();
    return book;
}

void WriteScoreWorkbook(const QString &path, QList<ScoreRow> rows,
                        const QList<SkippedFolder> &skipped)
{
    WriteScoreWorkbookAside(path, std::move(rows), skipped)->replaceTarget();
}

} // namespace lab::check
