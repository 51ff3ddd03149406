/*
 * Reads the rows of check.xls and the mail scores of oe2.xls and writes them as a workbook of up
 * to four sheets: scores, statistics, scores merged with mails, and folders left ungraded.
 * ScoreRows gathers cells into ScoreRow values, from which the point functions, summarize() and
 * histogram() derive their figures. ScoreBook writes the score sheet as rows arrive while they
 * come in order and fit, and otherwise writes it again from the rows it keeps. saveAside() ends
 * that sheet, adds the others from the same kept rows and hands the workbook to its caller, who
 * calls replaceTarget() on it.
 */
#include "ScoreWorkbook.h"

#include "CheckConstants.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Workbook.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace lab::check {

namespace {

// Header cells: exam number, name, 10 true/false items, subtotal, 10 choice items, subtotal,
// then the score columns.
constexpr int HeaderItems = 10;
// Zero-based column of the first score: 2 + 10 + 1 + 10 + 1 = 24. The labels, column widths and
// the count of score columns all build on it.
constexpr int FirstScoreHeader = 2 + HeaderItems + 1 + HeaderItems + 1;
// The highest IE1, IE2 and OE1 cell.
constexpr double PaperPoints = 6;

const QString ScoresSheet = u"成绩"_s;
const QString SummarySheet = u"统计"_s;
const QString MergedSheet = u"合并成绩"_s;
const QString SkippedSheet = u"未批阅"_s;
const QString NobodyRightFlag = u"全部为0，请核对答案文件"_s;
const QString TotalLabel = u"总分"_s;
const QString ObjectiveLabel = u"客观题得分"_s;
const QString MailSheetName = u"oe2.xls"_s;
// parseMailSheet() compares the whole subject cell with this text, so it has to match what stands
// in oe2.xls exactly.
const QString NoSubjectCell = u"无标题"_s;

// A score cell of check.xls as a number. A count beyond the double range (check.xls rounds to
// 15 digits, so the largest double reads back as more than it) is the largest double; the
// workbook then writes the largest it can.
double cellNumber(const QString &text)
{
    const double value = text.trimmed().toDouble();
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return std::copysign(std::numeric_limits<double>::max(), value);
    return value;
}

// A sum that stays finite: beyond the double range it is the largest double.
double finite(long double value)
{
    constexpr long double Largest = std::numeric_limits<double>::max();
    // The clamp comes before the narrowing to double, so a sum past the range becomes the largest
    // double with its sign instead of infinity.
    return double(std::clamp(value, -Largest, Largest));
}

int rightCount(const QList<bool> &items)
{
    return int(std::count(items.begin(), items.end(), true));
}

double scoreAt(const ScoreRow &row, qsizetype index)
{
    // A row with fewer scores counts the lacking ones as 0, so totals need no check of the row's
    // length.
    return row.scores.value(index, 0);
}

// What each column of check.xls is, for the second header row.
QString columnMeaning(int column)
{
    if (column == 0)
        return u"准考证号"_s;
    if (column == 1)
        return u"考生姓名"_s;
    // Columns 2 to 11 are items 1 to 10, hence column - 1; the choice items in columns 13 to 22
    // subtract 12 instead. Column 12 and column 23 are the subtotals.
    if (column < 2 + HeaderItems)
        return u"判断题%1"_s.arg(column - 1);
    if (column == 2 + HeaderItems)
        return u"判断题答对数"_s;
    if (column < FirstScoreHeader - 1)
        return u"选择题%1"_s.arg(column - 2 - HeaderItems);
    if (column == FirstScoreHeader - 1)
        return u"选择题答对数"_s;
    static const QString Scores[] = {u"打字正确字数"_s, u"网页题"_s, u"图片题"_s, u"邮件设置"_s};
    const int score = column - FirstScoreHeader;
    // Only four score columns have a meaning here; a header cell further right gets an empty text.
    return score < int(std::size(Scores)) ? Scores[score] : QString();
}

QString dateText(const QDate &date)
{
    // An invalid date stands for today, so a caller may leave the date unset.
    return (date.isValid() ? date : QDate::currentDate()).toString(u"yyyy-MM-dd"_s);
}

Workbook::PrintLayout layoutOf(const ScoreBookSettings &settings, const QString &sheet,
                               int repeatRows, int repeatColumns)
{
    QString header = settings.examName.isEmpty() ? sheet : settings.examName + u"  "_s + sheet;
    header += u"  "_s + dateText(settings.date);
    return {header, repeatRows, repeatColumns};
}

} // namespace

void ScoreRows::cell(const QString &text)
{
    m_cells.append(text);
}

void ScoreRows::endRow()
{
    // The cells are taken out and the list emptied in one step, before the header test, so that
    // the header's cells don't run into the first examinee's row.
    const QStringList cells = std::exchange(m_cells, {});
    // The first row to end is the header: the flag is still false then, and the row is dropped.
    // Each later row becomes a ScoreRow.
    if (!std::exchange(m_headerSeen, true))
        return;
    m_rows.append(scoreRowOf(cells));
}

ScoreRow scoreRowOf(const QStringList &cells)
{
    // The item lists have no fixed length; a cell equal to SubtotalCell ends each. Number, name,
    // right, wrong, subtotal, right, subtotal, 120, 5 gives trueFalse {true, false}, choice {true}
    // and scores {120, 5}. A short row yields empty texts and lists rather than failing.
    ScoreRow row;
    row.examNumber = cells.value(0);
    row.name = cells.value(1);
    qsizetype i = 2;
    const auto items = [&](QList<bool> &into) {
        // Whatever differs from RightCell counts as wrong. Both calls share i, so the true/false
        // items must be read before the choice items, and the scores after both.
        for (; i < cells.size() && cells[i] != SubtotalCell; ++i)
            into.append(cells[i] == RightCell);
        ++i; // the subtotal
    };
    items(row.trueFalse);
    items(row.choice);
    for (; i < cells.size(); ++i)
        row.scores.append(cellNumber(cells[i]));
    return row;
}

double objectivePoints(const ScoreRow &row, const ScoreWeights &weights)
{
    return rightCount(row.trueFalse) * weights.TrueFalseItem +
           rightCount(row.choice) * weights.ChoiceItem;
}

double totalPoints(const ScoreRow &row, const ScoreWeights &weights)
{
    // Scores are taken by position: 0 is the count of typed characters, 1 to 3 are IE1, IE2 and
    // OE1. Scores further right don't enter the total. Adding in long double leaves finite() to
    // bring the result back into range.
    const long double sum =
        (long double)objectivePoints(row, weights) + weights.typingScore(scoreAt(row, 0)) +
        (long double)scoreAt(row, 1) * weights.IE1 + (long double)scoreAt(row, 2) * weights.IE2 +
        (long double)scoreAt(row, 3) * weights.OE1;
    return finite(sum);
}

QList<ScoreBin> histogram(const QList<double> &values, double top)
{
    // The axis grows to the largest value, so no value lies beyond the last bar by more than
    // rounding.
    for (const double v : values)
        top = std::max(top, v);
    // With all weights and values 0 there is no range to divide, and log10(0) below would be minus
    // infinity. A top of 1 gives ten bars of width 0.1.
    if (!(top > 0))
        top = 1;
    // A round width: 1, 2 or 5 times a power of ten, about a tenth of the range.
    const double rough = top / 10;
    // For a top of 58, rough is 5.8, power is 1 and m is 5.8, so the width is 10 and there are 6
    // bars, up to 60. For a top of 20, m is 2 and the width 2, which gives 10 bars.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double m = rough / power;
    const double width = (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * power;
    // The small subtraction keeps a quotient that rounding left just above a whole number from
    // adding an empty bar.
    const int bins = std::max(1, int(std::ceil(top / width - 1e-9)));
    QList<ScoreBin> result;
    for (int b = 0; b < bins; ++b)
        result.append({b * width, finite((long double)(b + 1) * width), 0});
    for (const double v : values) {
        // A value on an inner edge belongs to the bar it begins, but one at the very top would
        // open a bar past the end: 100 / 10 is 10, clamped to bar 9. Negative values count in the
        // first bar.
        const int b = std::clamp(int(std::floor(std::max(v, 0.0) / width)), 0, bins - 1);
        ++result[b].count;
    }
    return result;
}

ScoreSummary summarize(const QList<ScoreRow> &rows, const ScoreWeights &weights)
{
    ScoreSummary summary;
    summary.examinees = int(rows.size());

    // valueOf returns nullopt for a row that lacks the column. Such a row is left out of count,
    // minimum, maximum and mean, so scores 4, 6 and a lacking one have a mean of 5.
    const auto addColumn = [&](const QString &label, auto valueOf) {
        ColumnFigures figures;
        figures.label = label;
        // In long double: the sum of counts near the largest double stays finite.
        long double sum = 0;
        for (const ScoreRow &row : rows) {
            const std::optional<double> value = valueOf(row);
            if (!value)
                continue;
            // The first value found replaces the initial figures; comparing with a starting 0
            // would hold the minimum of positive scores at 0.
            figures.minimum = figures.count == 0 ? *value : std::min(figures.minimum, *value);
            figures.maximum = figures.count == 0 ? *value : std::max(figures.maximum, *value);
            sum += *value;
            ++figures.count;
        }
        figures.mean = figures.count == 0 ? 0 : finite(sum / figures.count);
        summary.columns.append(figures);
    };
    addColumn(u"小计（判）"_s,
              [](const ScoreRow &row) { return std::optional<double>(rightCount(row.trueFalse)); });
    addColumn(u"小计（选）"_s,
              [](const ScoreRow &row) { return std::optional<double>(rightCount(row.choice)); });
    // At least the score columns of the header, more when a row is wider, so that no score goes
    // missing from the statistics.
    qsizetype scoreColumns = std::size(HeaderCells) - FirstScoreHeader;
    for (const ScoreRow &row : rows)
        scoreColumns = std::max(scoreColumns, row.scores.size());
    for (qsizetype c = 0; c < scoreColumns; ++c) {
        // Columns past the header have no name and are called by their one-based position: c = 4,
        // when past it, is column 24 + 4 + 1 = 29.
        const QString label = FirstScoreHeader + c < qsizetype(std::size(HeaderCells))
                                  ? HeaderCells[FirstScoreHeader + c]
                                  : u"第%1列"_s.arg(FirstScoreHeader + c + 1);
        addColumn(label, [c](const ScoreRow &row) {
            return c < row.scores.size() ? std::optional<double>(row.scores[c]) : std::nullopt;
        });
    }
    addColumn(ObjectiveLabel, [&](const ScoreRow &row) {
        return std::optional<double>(objectivePoints(row, weights));
    });
    addColumn(TotalLabel, [&](const ScoreRow &row) {
        return std::optional<double>(totalPoints(row, weights));
    });

    // Both counts start at the header's ten items and are raised by addItems() through its
    // reference. The chart tops further down use them, so addItems() has to run first.
    qsizetype mostTrueFalse = HeaderItems, mostChoice = HeaderItems;
    const auto addItems = [&](const QString &prefix, QList<bool> ScoreRow::*items,
                              qsizetype &count) {
        for (const ScoreRow &row : rows)
            count = std::max(count, (row.*items).size());
        for (qsizetype k = 0; k < count; ++k) {
            ItemFigures figures;
            figures.label = prefix + QString::number(k + 1);
            for (const ScoreRow &row : rows) {
                // Rows may hold different numbers of items; one without item k is not counted as
                // having it wrong.
                if (k < (row.*items).size()) {
                    ++figures.count;
                    figures.right += (row.*items)[k] ? 1 : 0;
                }
            }
            // An item that no row holds gets no flag, because nobody answering it says nothing
            // about the answer file.
            if (figures.count > 0 && figures.right == 0)
                figures.flag = NobodyRightFlag;
            summary.items.append(figures);
        }
    };
    addItems(u"判"_s, &ScoreRow::trueFalse, mostTrueFalse);
    addItems(u"选"_s, &ScoreRow::choice, mostChoice);

    // The bars run up to the most points the weights give, so that an easy and a hard exam
    // look different; beyond it when a row has more (a typing score without a limit).
    const double objectiveTop = finite((long double)mostTrueFalse * weights.TrueFalseItem +
                                       (long double)mostChoice * weights.ChoiceItem);
    // With item weights of 1, ten items of each kind, a TypingMax of 20 and 1 for IE1, IE2 and
    // OE1, the top is 20 + 20 + 6 * 3 = 58. A TypingMax of 0 means no limit and adds nothing here;
    // histogram() then stretches the range to the totals found.
    const double totalTop = finite((long double)objectiveTop + weights.TypingMax +
                                   PaperPoints * (weights.IE1 + weights.IE2 + weights.OE1));
    QList<double> totals, objectives;
    for (const ScoreRow &row : rows) {
        totals.append(totalPoints(row, weights));
        objectives.append(objectivePoints(row, weights));
    }
    summary.totalBins = histogram(totals, totalTop);
    summary.objectiveBins = histogram(objectives, objectiveTop);
    return summary;
}

QList<MailScore> parseMailSheet(const QByteArray &bytes)
{
    QList<MailScore> mails;
    const QString text = fromAnsi(bytes);
    for (const QString &line : text.split(u"\r\n"_s)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Cells are addressed from the right end: file name last, content second last, subject
        // fourth last, carbon copy sixth last. The exam number is the first cell, present only
        // when there are more than seven. Shorter lines, such as the empty one after a final line
        // break, are skipped.
        const qsizetype n = cells.size();
        if (n < 7)
            continue;
        MailScore mail;
        mail.examNumber = n > 7 ? cells[0] : QString();
        mail.carbonCopy = cellNumber(cells[n - 6]);
        const QString subject = cells[n - 4];
        // The subject stays unset here, which differs from a subject graded 0: writeMerged()
        // leaves its cell blank and adds a note.
        if (subject != NoSubjectCell)
            mail.subject = cellNumber(subject);
        mail.content = cellNumber(cells[n - 2]);
        mail.fileName = cells[n - 1];
        mails.append(mail);
    }
    return mails;
}

std::optional<MailResults> readMailResults(const QString &appFolder)
{
    // There are three outcomes: nullopt when there is no file, a filled failure text when reading
    // throws a LabError, and the mails otherwise. writeSummary() names which one it was, and the
    // merged sheet is written only for the last.
    const QString path = joinPath(appFolder, MailSheetName);
    if (!fileExists(path))
        return std::nullopt;
    MailResults results;
    results.path = path;
    results.written = QFileInfo(path).lastModified();
    try {
        results.mails = parseMailSheet(readWholeFile(path));
    } catch (const LabError &error) {
        results.failure = error.message();
    }
    return results;
}

ScoreBookSettings scoreBookSettings(const QString &appFolder, const ScoreWeights &weights,
                                    const QString &examName)
{
    ScoreBookSettings settings;
    settings.weights = weights;
    settings.examName = examName;
    settings.date = QDate::currentDate();
    settings.mail = readMailResults(appFolder);
    return settings;
}

namespace {

using Style = Workbook::Style;

// The columns of the header of check.xls; the total stands right of them or of a wider row.
constexpr int HeaderWidth = int(std::size(HeaderCells));

// The columns of a row: its cells up to the last score.
int rowWidth(const ScoreRow &row)
{
    // The two ones are the subtotals: 2 + 10 + 1 + 10 + 1 + 4 = 28 for a row of twenty items and
    // four scores, which fills columns 0 to 27.
    return int(2 + row.trueFalse.size() + 1 + row.choice.size() + 1 + row.scores.size());
}

// Sheet "成绩" begun with its two header rows, the total in column `totalColumn`.
int beginScores(Workbook &book, int totalColumn)
{
    // The total column must not lie left of HeaderWidth, or its caption would land on a header
    // cell; both callers of startSheet() see to that.
    const int sheet = book.addSheet(ScoresSheet);
    int c = 0;
    for (const QString &cell : HeaderCells)
        book.text(sheet, 0, c++, cell, Style::Caption);
    book.text(sheet, 0, totalColumn, TotalLabel, Style::Caption);
    book.rowHeight(sheet, 1, 42);
    for (c = 0; c < int(std::size(HeaderCells)); ++c)
        book.text(sheet, 1, c, columnMeaning(c), Style::Caption);
    book.text(sheet, 1, totalColumn, u"总分（不含邮件题）"_s, Style::Caption);
    return sheet;
}

void writeScoreRow(Workbook &book, int sheet, int r, int totalColumn, const ScoreRow &row,
                   const ScoreWeights &weights)
{
    int c = 0;
    book.text(sheet, r, c++, row.examNumber, Style::Text);
    book.text(sheet, r, c++, row.name, Style::Text);
    for (const QList<bool> *items : {&row.trueFalse, &row.choice}) {
        for (const bool right : *items)
            book.number(sheet, r, c++, right ? 1 : 0);
        // The subtotal is counted again from the items, since scoreRowOf() skips the one in
        // check.xls.
        book.number(sheet, r, c++, rightCount(*items));
    }
    for (const double score : row.scores)
        book.number(sheet, r, c++, score);
    // The total stands in the same column for every row, with blank cells before it when the row
    // is narrower than the widest.
    book.number(sheet, r, totalColumn, totalPoints(row, weights));
}

// The rest of sheet "成绩" once its last row `lastRow` is written.
void endScores(Workbook &book, int sheet, int lastRow, int totalColumn,
               const ScoreBookSettings &settings)
{
    book.freezePanes(sheet, 2, 2);
    // The filter starts at the second header row and needs the last data row, so it can be set
    // only when all rows are in.
    book.autoFilter(sheet, 1, lastRow, totalColumn);
    // The item columns are narrow; the subtotals and scores say more in their second row.
    // (Ranges of widths must not overlap.)
    book.columnWidth(sheet, 0, 1, 9);
    // The ranges are columns 2 to 11, 12, 13 to 22, 23 up to the one before the total, and the
    // total itself.
    book.columnWidth(sheet, 2, 1 + HeaderItems, 4.6);
    book.columnWidth(sheet, 2 + HeaderItems, 2 + HeaderItems, 6.5);
    book.columnWidth(sheet, 3 + HeaderItems, FirstScoreHeader - 2, 4.6);
    book.columnWidth(sheet, FirstScoreHeader - 1, totalColumn - 1, 6.5);
    book.columnWidth(sheet, totalColumn, totalColumn, 8);
    book.printLayout(sheet, layoutOf(settings, ScoresSheet, 2, 2));
}

// The figures of one histogram: a header and one row per bar; returns the row after it.
int writeBins(Workbook &book, int sheet, int r, const QString &what, const QList<ScoreBin> &bins,
              int *firstRow)
{
    book.text(sheet, r, 0, what + u"分数段"_s, Style::Header);
    book.text(sheet, r, 1, u"人数"_s, Style::Header);
    ++r;
    *firstRow = r;
    for (qsizetype b = 0; b < bins.size(); ++b) {
        const ScoreBin &bin = bins[b];
        // Only the last bar includes its upper end, as histogram() counts the topmost value there.
        const QString bracket = b + 1 == bins.size() ? u"]"_s : u")"_s;
        book.text(sheet, r, 0,
                  u"[%1, %2"_s.arg(weightText(bin.from), weightText(bin.to)) + bracket);
        book.number(sheet, r, 1, bin.count);
        ++r;
    }
    return r;
}

void writeSummary(Workbook &book, const ScoreSummary &summary, const ScoreBookSettings &settings)
{
    // The running row r places each block below the one before it. The charts take their data by
    // row number, so the first rows of the item and histogram blocks are noted while they are
    // written.
    const int sheet = book.addSheet(SummarySheet);
    int r = 0;
    book.text(sheet, r, 0, u"考试"_s, Style::Header);
    book.text(sheet, r, 1, settings.examName);
    ++r;
    book.text(sheet, r, 0, u"考生人数"_s, Style::Header);
    book.number(sheet, r, 1, summary.examinees);
    ++r;
    book.text(sheet, r, 0, u"阅卷日期"_s, Style::Header);
    book.text(sheet, r, 1, dateText(settings.date));
    ++r;
    book.text(sheet, r, 0, u"邮件成绩"_s, Style::Header);
    if (!settings.mail)
        book.text(sheet, r, 1, u"未合并：阅卷时没有 oe2.xls（先运行 mailmark 再阅卷即可合并）"_s);
    else if (!settings.mail->failure.isEmpty())
        book.text(sheet, r, 1, u"未合并：无法读取 "_s + settings.mail->failure);
    else
        book.text(sheet, r, 1,
                  u"已合并到「合并成绩」：取自 oe2.xls（%1）"_s.arg(
                      settings.mail->written.toString(u"yyyy-MM-dd hh:mm"_s)));
    r += 2;
    const QString columnHeader[] = {u"成绩项"_s, u"平均"_s, u"最低"_s, u"最高"_s};
    for (int c = 0; c < int(std::size(columnHeader)); ++c)
        book.text(sheet, r, c, columnHeader[c], Style::Header);
    ++r;
    for (const ColumnFigures &column : summary.columns) {
        book.text(sheet, r, 0, column.label);
        // A column without values keeps only its label; zeros would read as real results.
        if (column.count > 0) {
            book.number(sheet, r, 1, column.mean, Style::Decimal);
            book.number(sheet, r, 2, column.minimum);
            book.number(sheet, r, 3, column.maximum);
        }
        ++r;
    }
    ++r;
    const QString itemHeader[] = {u"题目"_s, u"人数"_s, u"答对人数"_s, u"答对比例"_s, u"提示"_s};
    for (int c = 0; c < int(std::size(itemHeader)); ++c)
        book.text(sheet, r, c, itemHeader[c], Style::Header);
    ++r;
    const int firstItemRow = r;
    for (const ItemFigures &item : summary.items) {
        book.text(sheet, r, 0, item.label);
        book.number(sheet, r, 1, item.count);
        book.number(sheet, r, 2, item.right);
        if (item.count > 0)
            book.number(sheet, r, 3, double(item.right) / item.count, Style::Percent);
        book.text(sheet, r, 4, item.flag);
        ++r;
    }
    const int lastItemRow = r - 1;
    ++r;
    int firstTotalBin = 0, firstObjectiveBin = 0;
    r = writeBins(book, sheet, r, TotalLabel, summary.totalBins, &firstTotalBin);
    ++r;
    r = writeBins(book, sheet, r, ObjectiveLabel, summary.objectiveBins, &firstObjectiveBin);
    ++r;

    // How 总分 is made, from exam.ini.
    const ScoreWeights &w = settings.weights;
    book.text(sheet, r, 0, u"总分的计算"_s, Style::Header);
    book.text(sheet, r, 1, u"分数"_s, Style::Header);
    book.text(sheet, r, 2, u"exam.ini 条目"_s, Style::Header);
    ++r;
    const std::pair<QString, double> weights[] = {
        {u"判断题每题"_s, w.TrueFalseItem},
        {u"选择题每题"_s, w.ChoiceItem},
        {u"打字每个正确字"_s, w.TypingCharacter},
        {u"打字分上限（0 为不限）"_s, w.TypingMax},
        {u"网页题（IE1）每分"_s, w.IE1},
        {u"图片题（IE2）每分"_s, w.IE2},
        {u"邮件设置（OE1）每分"_s, w.OE1},
        {u"邮件主题每分（合并时）"_s, w.MailSubject},
        {u"邮件内容每分（合并时）"_s, w.MailContent},
    };
    for (int i = 0; i < int(std::size(weights)); ++i) {
        book.text(sheet, r, 0, weights[i].first);
        book.number(sheet, r, 1, weights[i].second);
        // The key is looked up by index, so the list above must keep the order of WeightEntries
        // and be no longer than it.
        book.text(sheet, r, 2, QLatin1StringView(WeightEntries[i].key).toString());
        ++r;
    }

    book.columnWidth(sheet, 0, 0, 22);
    book.columnWidth(sheet, 1, 3, 10);
    book.columnWidth(sheet, 4, 4, 26);
    using Chart = Workbook::Chart;
    Chart total;
    total.title = u"总分分布"_s;
    total.categoryAxis = u"总分"_s;
    total.valueAxis = u"人数"_s;
    total.firstRow = firstTotalBin;
    total.lastRow = firstTotalBin + int(summary.totalBins.size()) - 1;
    book.insertChart(sheet, 0, 6, total, 480, 200);
    // The copy takes over the value axis; title, category axis and row range must each be set
    // anew, or the chart would show the totals.
    Chart objective = total;
    objective.title = u"客观题得分分布"_s;
    objective.categoryAxis = ObjectiveLabel;
    objective.firstRow = firstObjectiveBin;
    objective.lastRow = firstObjectiveBin + int(summary.objectiveBins.size()) - 1;
    book.insertChart(sheet, 11, 6, objective, 480, 200);
    // The last row is below the first when there are no items, and a chart needs at least one row.
    // Height grows by 24 an item: twenty give 80 + 24 * 20 = 560, while five or fewer stay at 200.
    if (lastItemRow >= firstItemRow) {
        Chart items;
        items.kind = Chart::Kind::Bar;
        items.title = u"各题答对比例"_s;
        items.categoryAxis = u"题目"_s;
        items.valueAxis = u"答对比例"_s;
        items.firstRow = firstItemRow;
        items.lastRow = lastItemRow;
        items.valueColumn = 3;
        items.percent = true;
        // Tall enough to name every item: one printed page holds the three charts of an
        // exam of twenty items.
        book.insertChart(sheet, 22, 6, items, 480,
                         std::max(200, 80 + 24 * (lastItemRow - firstItemRow + 1)));
    }
    book.printLayout(sheet, layoutOf(settings, SummarySheet, 0, 0));
}

// Each examinee's scores of check.xls and of oe2.xls side by side, with the total of both.
void writeMerged(Workbook &book, const QList<ScoreRow> &rows, const ScoreBookSettings &settings)
{
    // The caller must have checked that mail is set and has no failure, as ScoreBook::saveAside()
    // does.
    const MailResults &mail = *settings.mail;
    const ScoreWeights &w = settings.weights;
    const int sheet = book.addSheet(MergedSheet);
    const QString header[] = {u"考号"_s,     u"姓名"_s,     u"小计（判）"_s, u"小计（选）"_s,
                              u"正确字数"_s, u"IE1"_s,      u"IE2"_s,        u"OE1"_s,
                              u"邮件主题"_s, u"邮件内容"_s, u"总分"_s,       u"备注"_s};
    const QString meaning[] = {u"准考证号"_s,     u"考生姓名"_s,     u"判断题答对数"_s,
                               u"选择题答对数"_s, u"打字正确字数"_s, u"网页题"_s,
                               u"图片题"_s,       u"邮件设置"_s,     u"主题分"_s,
                               u"正文分"_s,       u"含邮件的总分"_s, u"邮件核对"_s};
    const int columns = int(std::size(header));
    // Row by row: the workbook is written a row at a time.
    for (int c = 0; c < columns; ++c)
        book.text(sheet, 0, c, header[c], Style::Caption);
    book.rowHeight(sheet, 1, 30);
    for (int c = 0; c < columns; ++c)
        book.text(sheet, 1, c, meaning[c], Style::Caption);
    // The mails of each exam number, in the order of oe2.xls.
    std::map<QString, QList<const MailScore *>> byNumber;
    // The map holds pointers into mail.mails, which stays unchanged while this sheet is written.
    for (const MailScore &m : mail.mails)
        byNumber[m.examNumber].append(&m);
    const auto mailPoints = [&](const MailScore &m) {
        // A mail without a subject earns its content points only. The carbon copy score does not
        // count.
        return m.subject.value_or(0) * w.MailSubject + m.content * w.MailContent;
    };
    int r = 2;
    // Writes the mail's cells into the current row, as r is captured by reference, and returns its
    // points. With no mail the cells stay blank and the points are 0.
    const auto writeMail = [&](const MailScore *m, QStringList &notes) {
        if (!m)
            return 0.0;
        if (m->subject)
            book.number(sheet, r, 8, *m->subject);
        else
            notes.append(u"邮件无主题行（%1）"_s.arg(m->fileName));
        book.number(sheet, r, 9, m->content);
        return mailPoints(*m);
    };
    QSet<QString> matched;
    for (const ScoreRow &row : rows) {
        QStringList notes;
        const auto found = byNumber.find(row.examNumber);
        const MailScore *best = nullptr;
        if (found != byNumber.end()) {
            matched.insert(row.examNumber);
            for (const MailScore *m : found->second) {
                // The strict comparison keeps the earlier mail on a tie: of mails worth 5, 8 and 8
                // points the second is taken.
                if (!best || mailPoints(*m) > mailPoints(*best))
                    best = m;
            }
            if (found->second.size() > 1)
                notes.append(
                    u"%1 封邮件，取得分最高的 %2"_s.arg(found->second.size()).arg(best->fileName));
        } else {
            notes.append(u"oe2.xls 中没有此考号的邮件"_s);
        }
        book.text(sheet, r, 0, row.examNumber, Style::Text);
        book.text(sheet, r, 1, row.name, Style::Text);
        book.number(sheet, r, 2, rightCount(row.trueFalse));
        book.number(sheet, r, 3, rightCount(row.choice));
        for (int s = 0; s < 4; ++s) {
            // The four scores go to columns 4 to 7. A lacking score leaves a blank cell here,
            // though the total counts it as 0.
            if (s < row.scores.size())
                book.number(sheet, r, 4 + s, row.scores[s]);
        }
        // This has to come before the total and the notes: it supplies the mail points, fills
        // columns 8 and 9 ahead of column 10, and may add a note of its own.
        const double mailPart = writeMail(best, notes);
        book.number(sheet, r, 10, finite((long double)totalPoints(row, w) + mailPart));
        book.text(sheet, r, 11, notes.join(u"；"_s));
        ++r;
    }
    // Mails no answer folder has: listed after the examinees, for a look by hand.
    for (const MailScore &m : mail.mails) {
        // The test is by exam number, so the mails passed over for a better one of the same
        // examinee are not listed here either.
        if (matched.contains(m.examNumber))
            continue;
        QStringList notes{m.examNumber.isEmpty() || m.examNumber == u"错误"_s
                              ? u"发件人无考号（%1）"_s.arg(m.fileName)
                              : u"没有此考号的答卷（%1）"_s.arg(m.fileName)};
        book.text(sheet, r, 0, m.examNumber, Style::Text);
        const double mailPart = writeMail(&m, notes);
        // No score row belongs to this mail, so the total is its mail points alone.
        book.number(sheet, r, 10, mailPart);
        book.text(sheet, r, 11, notes.join(u"；"_s));
        ++r;
    }
    book.freezePanes(sheet, 2, 2);
    book.autoFilter(sheet, 1, r - 1, columns - 1);
    book.columnWidth(sheet, 0, 1, 10);
    book.columnWidth(sheet, 2, columns - 2, 9);
    book.columnWidth(sheet, columns - 1, columns - 1, 36);
    book.printLayout(sheet, layoutOf(settings, MergedSheet, 2, 2));
}

void writeSkipped(Workbook &book, const QList<SkippedFolder> &skipped,
                  const ScoreBookSettings &settings)
{
    const int sheet = book.addSheet(SkippedSheet);
    book.text(sheet, 0, 0, u"答卷文件夹"_s, Style::Header);
    book.text(sheet, 0, 1, u"未批阅的原因"_s, Style::Header);
    int r = 1;
    for (const SkippedFolder &folder : skipped) {
        book.text(sheet, r, 0, folder.folder, Style::Text);
        book.text(sheet, r, 1, folder.reason);
        ++r;
    }
    book.freezePanes(sheet, 1, 1);
    book.columnWidth(sheet, 0, 0, 24);
    book.columnWidth(sheet, 1, 1, 90);
    book.printLayout(sheet, layoutOf(settings, SkippedSheet, 1, 1));
}

} // namespace

bool inSheetOrder(const ScoreRow &a, const ScoreRow &b)
{
    // This compares text, not numbers, so "10" comes before "9". Equal numbers are in order either
    // way, and the stable sorts keep them as they came.
    return a.examNumber < b.examNumber;
}

ScoreBook::ScoreBook(QString path, ScoreBookSettings settings)
    : m_path(std::move(path)), m_settings(std::move(settings))
{
}

// Defined where Workbook is a complete type, which destroying the m_book pointer requires.
ScoreBook::~ScoreBook() = default;

void ScoreBook::startSheet(int totalColumn)
{
    // The total's column is fixed for as long as this workbook is being written; a wider row later
    // calls for a new one.
    m_book = std::make_unique<Workbook>(m_path);
    m_totalColumn = totalColumn;
    m_sheet = beginScores(*m_book, totalColumn);
}

void ScoreBook::add(ScoreRow row)
{
    // The first row sets the width, so the width test below can fail only for a later row.
    if (m_streaming && !m_book)
        startSheet(std::max(HeaderWidth, rowWidth(row)));
    // A row out of the sheet's order, or one wider than the total's column: the sheet is
    // written again when it is saved.
    if (m_streaming && ((!m_rows.isEmpty() && inSheetOrder(row, m_rows.last())) ||
                        rowWidth(row) > m_totalColumn)) {
        // The partly written workbook is dropped, but no row is lost: m_rows holds the earlier
        // ones. From here on add() only collects, until saveAside() starts the sheet again.
        m_streaming = false;
        m_book.reset();
    }
    // Data begins at row 2, below the two header rows, and m_rows does not yet hold this row, so
    // its size is the number of rows above. Writing comes before the move, which empties the row.
    if (m_streaming)
        writeScoreRow(*m_book, m_sheet, int(2 + m_rows.size()), m_totalColumn, row,
                      m_settings.weights);
    m_rows.append(std::move(row));
}

std::unique_ptr<Workbook> ScoreBook::saveAside(const QList<SkippedFolder> &skipped)
{
    if (!m_streaming) {
        // Written again, sorted, with the total right of the widest row: each row now goes in
        // as it comes.
        QList<ScoreRow> rows = std::exchange(m_rows, {});
        std::stable_sort(rows.begin(), rows.end(), inSheetOrder);
        int widest = HeaderWidth;
        for (const ScoreRow &row : rows)
            widest = std::max(widest, rowWidth(row));
        // The rows were moved out above because add() fills m_rows again. Sorted and with the
        // widest row known, they pass both tests in add(), so it streams to the end.
        m_streaming = true;
        startSheet(widest);
        for (ScoreRow &row : rows)
            add(std::move(row));
    } else if (!m_book) {
        // No row was ever added; the sheet then consists of its two header rows.
        startSheet(HeaderWidth);
    }
    Workbook &book = *m_book;
    // The last row's index is 1 plus the number of rows: three rows fill 2 to 4, and with none it
    // is the second header row.
    endScores(book, m_sheet, int(1 + m_rows.size()), m_totalColumn, m_settings);
    writeSummary(book, summarize(m_rows, m_settings.weights), m_settings);
    if (m_settings.mail && m_settings.mail->failure.isEmpty())
        writeMerged(book, m_rows, m_settings);
    if (!skipped.isEmpty())
        writeSkipped(book, skipped, m_settings);
    book.saveAside();
    return std::exchange(m_book, nullptr);
}

void ScoreBook::save(const QList<SkippedFolder> &skipped)
{
    // If saveAside() throws, replaceTarget() is not reached.
    saveAside(skipped)->replaceTarget();
}

std::unique_ptr<Workbook> WriteScoreWorkbookAside(const QString &path, QList<ScoreRow> rows,
                                                  const ScoreBookSettings &settings)
{
    // Sorting first spares the sheet a second writing on account of order; a row wider than the
    // first can still cause one.
    std::stable_sort(rows.begin(), rows.end(), inSheetOrder);
    ScoreBook book(path, settings);
    for (ScoreRow &row : rows)
        book.add(std::move(row));
    return book.saveAside(settings.skipped);
}

void WriteScoreWorkbook(const QString &path, QList<ScoreRow> rows,
                        const ScoreBookSettings &settings)
{
    WriteScoreWorkbookAside(path, std::move(rows), settings)->replaceTarget();
}

} // namespace lab::check
