#pragma once

#include <QString>

#include <memory>

namespace lab {

// A spreadsheet workbook (.xlsx) built in memory and written out in one piece by save(), so
// that the file on disk is either the whole old one or the whole new one. Rows and columns
// count from 0; text goes in as it is (the workbook holds Unicode).
class Workbook
{
public:
    enum class Style {
        Plain,
        Text,    // shown and kept as text: "010040" stays "010040"
        Header,  // bold
        Percent, // 0.25 shows as 25%
        Decimal, // two decimals
        Caption, // bold, centred, wrapped over lines: a header cell in a narrow column
        Centred, // a short number centred under its caption
    };

    explicit Workbook(QString path);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Adds a sheet after the others and returns its index.
    int addSheet(const QString &name);
    void text(int sheet, int row, int column, const QString &value, Style style = Style::Plain);
    void number(int sheet, int row, int column, double value, Style style = Style::Plain);
    // Numbers that a spreadsheet reads back as infinity are never written: a value beyond
    // largestNumber() is written as largestNumber() (with its sign), and an infinity or NaN
    // leaves the cell blank. The library writes 16 significant digits, so the largest double
    // itself would read back as infinity.
    static double largestNumber();
    // The first `rows` rows and `columns` columns stay in view while the rest scrolls.
    void freezePanes(int sheet, int rows, int columns);
    void freezeFirstRow(int sheet) { freezePanes(sheet, 1, 0); }
    // The filter buttons stand in `headerRow`.
    void autoFilter(int sheet, int headerRow, int lastRow, int lastColumn);
    void autoFilter(int sheet, int lastRow, int lastColumn)
    {
        autoFilter(sheet, 0, lastRow, lastColumn);
    }
    void columnWidth(int sheet, int firstColumn, int lastColumn, double characters);
    // Before the row's first cell: rows are written in order.
    void rowHeight(int sheet, int row, double points);

    // How a sheet prints: landscape A4, one page wide (as many pages tall as it takes), the
    // first `repeatRows` rows and `repeatColumns` columns on every page, `header` centred at
    // the top of each page and "第 N 页，共 M 页" at the bottom.
    struct PrintLayout
    {
        QString header;
        int repeatRows = 0;
        int repeatColumns = 0;
    };
    void printLayout(int sheet, const PrintLayout &layout);

    // A chart of one series drawn from cells of `sheet`: the categories in column
    // `categoryColumn`, the values in column `valueColumn`, rows firstRow to lastRow.
    struct Chart
    {
        enum class Kind { Column, Bar } kind = Kind::Column;
        QString title;
        QString categoryAxis;
        QString valueAxis;
        int firstRow = 0;
        int lastRow = 0;
        int categoryColumn = 0;
        int valueColumn = 1;
        bool percent = false; // values are shares: the value axis runs from 0 % to 100 %
    };
    // Places `chart` with its top left corner on cell (row, column), `width` × `height` pixels.
    void insertChart(int sheet, int row, int column, const Chart &chart, int width, int height);

    // Removes the temporary files "<name of path>.<process id>.tmp" beside `path` that a run
    // stopped while writing (killed, a power cut) left: only regular files of exactly that
    // name whose process is gone. Returns how many were removed. Each workbook does this when
    // it is made.
    static int removeLeftovers(const QString &path);

    // Writes the workbook to a temporary file beside `path`, syncs it and renames it over
    // `path`. Throws WriteFailed naming `path` (the library's or the system's words as detail);
    // a failure leaves `path` as it was and no temporary file behind.
    void save();
    // save() in two steps: the temporary file written and synced, then renamed over `path`.
    // A workbook destroyed between the two takes its temporary file with it.
    void saveAside();
    void replaceTarget();
    const QString &path() const { return m_path; }

private:
    struct Library;
    void check(int error, int row, int column);

    QString m_path;
    QString m_temporary;
    std::unique_ptr<Library> m_lib;
    bool m_aside = false; // the temporary file is written and not yet renamed
};

} // namespace lab
