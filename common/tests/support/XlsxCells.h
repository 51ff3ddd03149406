#pragma once

// Reads a workbook back for the tests, through python3's zipfile and XML reader
// (xlsx_cells.py beside this file), so that what is checked is the file as any reader sees it.

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace labtest {

struct XlsxCell
{
    bool present = false;
    bool text = false; // a text cell; otherwise a number
    QString value;     // the text
    double number = 0; // the number
    QString format;    // its number format code: "General", "@", "0.0%" ...
};

// How a sheet prints, as its page setup says.
struct XlsxPrint
{
    QString orientation; // "landscape" or "portrait"
    bool fitToPage = false;
    int fitToWidth = 1;  // pages wide (when fitToPage)
    int fitToHeight = 1; // pages tall, 0: as many as it takes
    QString header;      // the page header's code, "&C..."
    QString footer;
    QString titles; // the rows and columns repeated on each page: "'成绩'!$A:$B,'成绩'!$1:$2"
};

struct XlsxChart
{
    QString kind; // "col" (vertical bars) or "bar" (horizontal)
    QString title;
    QStringList categories; // each series' category range: "'统计'!$A$17:$A$36"
    QStringList values;
};

struct XlsxSheet
{
    QString name;
    XlsxPrint print;
    QList<XlsxChart> charts;
    QString frozen;     // the top-left cell of the scrolling part, when panes are frozen
    QString autoFilter; // its range, "A1:AB4"
    QHash<QString, XlsxCell> cells;

    // The cell at row and column counted from 0.
    XlsxCell at(int row, int column) const { return cells.value(reference(row, column)); }

    static QString reference(int row, int column)
    {
        QString letters;
        for (int c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return letters + QString::number(row + 1);
    }
};

// The sheets of the workbook at `path`, in order; empty when it cannot be read (the
// calling test then fails on what it expects).
inline QList<XlsxSheet> readXlsx(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {qEnvironmentVariable("LAB_SOURCE_DIR") +
                                            QStringLiteral("/common/tests/support/xlsx_cells.py"),
                                        path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QList<XlsxSheet> sheets;
    const QJsonArray list = QJsonDocument::fromJson(p.readAllStandardOutput())
                                .object()
                                .value(QStringLiteral("sheets"))
                                .toArray();
    for (const auto &item : list) {
        const QJsonObject object = item.toObject();
        XlsxSheet sheet;
        sheet.name = object.value(QStringLiteral("name")).toString();
        sheet.frozen = object.value(QStringLiteral("frozen")).toString();
        sheet.autoFilter = object.value(QStringLiteral("autofilter")).toString();
        const QJsonObject print = object.value(QStringLiteral("print")).toObject();
        sheet.print.orientation = print.value(QStringLiteral("orientation")).toString();
        sheet.print.fitToPage = print.value(QStringLiteral("fitToPage")).toBool();
        sheet.print.fitToWidth = print.value(QStringLiteral("fitToWidth")).toInt();
        sheet.print.fitToHeight = print.value(QStringLiteral("fitToHeight")).toInt();
        sheet.print.header = print.value(QStringLiteral("header")).toString();
        sheet.print.footer = print.value(QStringLiteral("footer")).toString();
        sheet.print.titles = print.value(QStringLiteral("titles")).toString();
        for (const auto &c : object.value(QStringLiteral("charts")).toArray()) {
            const QJsonObject chart = c.toObject();
            XlsxChart read;
            read.kind = chart.value(QStringLiteral("kind")).toString();
            read.title = chart.value(QStringLiteral("title")).toString();
            for (const auto &series : chart.value(QStringLiteral("series")).toArray()) {
                read.categories.append(
                    series.toObject().value(QStringLiteral("categories")).toString());
                read.values.append(series.toObject().value(QStringLiteral("values")).toString());
            }
            sheet.charts.append(read);
        }
        const QJsonObject cells = object.value(QStringLiteral("cells")).toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QJsonObject c = it.value().toObject();
            XlsxCell cell;
            cell.present = true;
            cell.text = c.value(QStringLiteral("type")).toString() == QLatin1String("text");
            cell.value = c.value(QStringLiteral("value")).toString();
            cell.number = c.value(QStringLiteral("value")).toDouble();
            cell.format = c.value(QStringLiteral("format")).toString();
            sheet.cells.insert(it.key(), cell);
        }
        sheets.append(sheet);
    }
    return sheets;
}

// How each part of the workbook at `path` is packed, one line per part: "<name> <method>
// <option>", the zip method (8: deflated) and the deflate option its flags record ("fast",
// "normal", "maximum", "super fast"); empty when it cannot be read.
inline QStringList xlsxPacking(const QString &path)
{
    static const char script[] = R"(import sys, zipfile
options = {0: "normal", 2: "maximum", 4: "fast", 6: "super fast"}
for part in zipfile.ZipFile(sys.argv[1]).infolist():
    print(part.filename, part.compress_type, options[part.flag_bits & 6])
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace labtest
