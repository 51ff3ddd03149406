#pragma once

#include "ExamData.h"
#include "Sheet.h"
#include "Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

// The row that these cells of check.xls (one row's, in the order written) make.
ScoreRow scoreRowOf(const QStringList &cells);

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
    // Said when nobody got it right: a wrong key makes everybody wrong. An item everybody got
    // right is an easy item, not a sign of a broken key, and gets no hint.
    QString flag;
};

// One bar of a histogram: the scores from `from` up to `to` (the last bar takes `to` too).
struct ScoreBin
{
    double from = 0;
    double to = 0;
    int count = 0;
};

struct ScoreSummary
{
    int examinees = 0;
    QList<ColumnFigures> columns;
    QList<ItemFigures> items;
    QList<ScoreBin> totalBins;     // of 总分
    QList<ScoreBin> objectiveBins; // of 客观题得分, the true/false and choice points
};

// The points of a row by `weights`: its right true/false and choice items, and its total.
double objectivePoints(const ScoreRow &row, const ScoreWeights &weights);
double totalPoints(const ScoreRow &row, const ScoreWeights &weights);

ScoreSummary summarize(const QList<ScoreRow> &rows, const ScoreWeights &weights = {});

// The bars of a histogram of `values` from 0 to at least `top`: about ten of a round width
// (1, 2 or 5 times a power of ten).
QList<ScoreBin> histogram(const QList<double> &values, double top);

// One mail of oe2.xls: the first sender cell (an exam number, "错误" or empty), its carbon-copy
// score, its subject score (none when the cell is "无标题": no subject line), its content score,
// its file name.
struct MailScore
{
    QString examNumber;
    double carbonCopy = 0;
    std::optional<double> subject;
    double content = 0;
    QString fileName;
};

// The mail results that lie beside check.xls when the workbook is written.
struct MailResults
{
    QString path;      // oe2.xls
    QDateTime written; // its modification time
    QList<MailScore> mails;
    QString failure; // why it could not be read; the mails are then empty
};

// The rows of oe2.xls (GBK, CR LF, tabs between cells); a line of fewer than seven cells is
// no mail row and is passed over.
QList<MailScore> parseMailSheet(const QByteArray &bytes);
// appFolder/oe2.xls when it is there.
std::optional<MailResults> readMailResults(const QString &appFolder);

// An answer folder a run passed over, and why.
struct SkippedFolder
{
    QString folder;
    QString reason;
};

// What check.xlsx shows besides the rows of check.xls.
struct ScoreBookSettings
{
    ScoreWeights weights;
    QString examName; // in the page header of every printed page
    QDate date;       // the date beside it; today when not valid
    std::optional<MailResults> mail;
    QList<SkippedFolder> skipped; // a sheet "未批阅" when not empty
};

// The settings of a run in appFolder: the weights and the exam's name of `exam`, today, and
// oe2.xls when it lies there.
ScoreBookSettings scoreBookSettings(const QString &appFolder, const ScoreWeights &weights,
                                    const QString &examName);

// The order of sheet "成绩": by exam number (stable sorting keeps the listing's order among
// equal numbers).
bool inSheetOrder(const ScoreRow &a, const ScoreRow &b);

// check.xlsx made as its rows come: rows given in the sheet's order go into sheet "成绩" at
// once, so that a grading run writes them while its workers grade on. A row out of that
// order, or wider than the first (its total would stand further right), has the sheet
// written again, sorted, when the book is saved. Nothing is written to `path` before
// save(); a book dropped unsaved leaves nothing.
class ScoreBook
{
public:
    explicit ScoreBook(QString path, ScoreBookSettings settings = {});
    ~ScoreBook();
    ScoreBook(const ScoreBook &) = delete;
    ScoreBook &operator=(const ScoreBook &) = delete;

    void add(ScoreRow row);
    // The summary, the merged mail scores and the folders passed over ("未批阅") follow the
    // rows; the workbook is written and synced beside `path` (saveAside) or put in its place.
    std::unique_ptr<Workbook> saveAside(const QList<SkippedFolder> &skipped = {});
    void save(const QList<SkippedFolder> &skipped = {});

private:
    void startSheet(int totalColumn);

    QString m_path;
    ScoreBookSettings m_settings;
    QList<ScoreRow> m_rows;
    std::unique_ptr<Workbook> m_book;
    int m_sheet = 0;
    int m_totalColumn = 0;
    bool m_streaming = true; // every row so far written as it came
};

// Writes check.xlsx: sheet "成绩" with the header of check.xls, a second header row saying in
// Chinese what each column is, the rows sorted by exam number (exam numbers and names as
// text, every score and count a number, the two subtotals filled in) and the column 总分;
// sheet "统计" with the summary, the weights and the charts; sheet "合并成绩" with the mail
// scores beside the scores when `settings.mail` is given; sheet "未批阅" when folders were
// skipped. Every sheet prints landscape, one page wide, headers repeated. Throws
// WriteFailed naming `path`.
void WriteScoreWorkbook(const QString &path, QList<ScoreRow> rows,
                        const ScoreBookSettings &settings = {});
// The same workbook written and synced beside `path`; replaceTarget() on it puts it in place,
// dropping it removes it.
std::unique_ptr<Workbook> WriteScoreWorkbookAside(const QString &path, QList<ScoreRow> rows,
                                                  const ScoreBookSettings &settings = {});

} // namespace lab::check
