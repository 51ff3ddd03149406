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
    };

    explicit Workbook(QString path);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Adds a sheet after the others and returns its index.
    int addSheet(const QString &name);
    void text(int sheet, int row, int column, const QString &value, Style style = Style::Plain);
    void number(int sheet, int row, int column, double value, Style style = Style::Plain);
    // The first row stays in view while the rest scrolls.
    void freezeFirstRow(int sheet);
    void autoFilter(int sheet, int lastRow, int lastColumn);
    void columnWidth(int sheet, int firstColumn, int lastColumn, double characters);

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
