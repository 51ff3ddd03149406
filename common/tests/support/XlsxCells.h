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

struct XlsxSheet
{
    QString name;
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

} // namespace labtest
