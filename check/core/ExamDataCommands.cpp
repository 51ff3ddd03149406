/*
 * Two helpers for preparing exam.ini: one writes the built-in exam data as a new file, the other
 * measures a folder of reference pages and pictures and returns the entries as lines of text.
 * Measuring goes in two passes: each file whose name fits is sorted by row into a MeasuredRow,
 * then the rows are printed in number order. Both report trouble by throwing LabError, and
 * measuring writes no file.
 */
#include "ExamDataCommands.h"

#include "GradeText.h"
#include "PaperGrade.h"

#include "AnsiText.h"
#include "ExamData.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>
#include <map>
#include <optional>

namespace lab::check {

namespace {

// What one row's reference files measure; a field stays empty when its file is missing.
struct MeasuredRow
{
    // An empty optional differs from a measured 0: an empty file still gets its line, a missing
    // one gets none.
    std::optional<qint32> txtSize, mhtSize, bmpSize, jpgSize, gifSize;
    std::optional<QString> title;
    QString titleNote;
};

// The sizes are kept as 32-bit numbers, so a file over 2147483647 bytes is refused before the cast
// could change its value.
qint32 measuredSize(const ListedEntry &file, const QString &path)
{
    if (file.size > std::numeric_limits<qint32>::max())
        throw LabError(ErrorKind::Overflow, path,
                       QStringLiteral("%1 bytes, at most %2 in exam.ini")
                           .arg(file.size)
                           .arg(std::numeric_limits<qint32>::max()));
    return qint32(file.size);
}

// Each UTF-8 sequence of several bytes decodes to fewer UTF-16 units than it has bytes, so equal
// lengths mean plain ASCII. One Chinese character is 3 bytes and 1 unit. Stateless makes a
// sequence cut off at the end count as an error.
bool isNonAsciiUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && text.size() != bytes.size();
}

// The title as the grader reads it from a saved page; only a whole element, or none, can be
// an exam.ini title.
QString measuredTitle(const QString &path)
{
    const std::optional<QString> title = ReadTitle(path);
    const QString close = QStringLiteral("</title>");
    // An empty title passes. Otherwise </title> must occur once, at the very end: in
    // "<title>a</title>" it is found at 8, which is 16 - 8. Text after it, or a second one, is
    // refused.
    if (!title || (!title->isEmpty() && (!title->endsWith(close) ||
                                         title->indexOf(close) != title->size() - close.size())))
        throw LabError(ErrorKind::InvalidArgument, path,
                       QStringLiteral("its first line with <title> holds no </title> after it: "
                                      "put the whole title element on one line"));
    return *title;
}

void measureFile(const QString &folder, const ListedEntry &file, const QString &stem,
                 const QString &extension, MeasuredRow &row)
{
    const QString path = FolderRef(folder).pathOf(file.name);
    if (stem == QLatin1String("vexa")) {
        if (extension == QLatin1String("txt")) {
            row.txtSize = measuredSize(file, path);
        } else if (extension == QLatin1String("mht")) {
            row.mhtSize = measuredSize(file, path);
        } else {
            // The .htm and the .html of one row fill the same field, so a second file would
            // replace the first title, depending on the listing order.
            if (row.title)
                throw LabError(ErrorKind::InvalidArgument, path,
                               QStringLiteral("a second page file for its row: keep one of "
                                              "the .htm and the .html"));
            row.title = measuredTitle(path);
            // The title is kept as measured; the note just warns the person who reads the lines.
            if (isNonAsciiUtf8(readWholeFile(path)))
                row.titleNote = QStringLiteral("; %1 is UTF-8 text; the grader reads saved "
                                               "pages as GBK, so its title is given as GBK reads "
                                               "it")
                                    .arg(file.name);
        }
        return;
    }
    const qint32 size = measuredSize(file, path);
    if (extension == QLatin1String("bmp"))
        row.bmpSize = size;
    else if (extension == QLatin1String("jpg"))
        row.jpgSize = size;
    else
        row.gifSize = size;
}

void appendSize(QStringList &lines, const QString &key, const std::optional<qint32> &size)
{
    if (size)
        lines.append(key + QLatin1Char('=') + QString::number(*size));
}

} // namespace

QString writeExamDataFile(const QString &appFolder)
{
    const QString path = joinPath(appFolder, QString::fromLatin1(ExamDataFile));
    // One in another letter case is the staff's too: it is what the tools read.
    if (const QString found = findSettingFile(path); found != path && fileExists(found))
        throw LabError(ErrorKind::PathFileAccess, found,
                       QStringLiteral("exists already; move it away to write the defaults"));
    QFile file(path);
    // NewOnly: the staff's own exam.ini is never written over, not even by a race.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // isSymLink is needed beside exists, which follows a link and so says no for one whose
        // target is gone, though the name is taken.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            throw LabError(ErrorKind::PathFileAccess, path,
                           QStringLiteral("exists already; move it away to write the defaults"));
        if (!QFileInfo(appFolder).isDir())
            throw LabError(ErrorKind::PathNotFound, path);
        throw LabError(ErrorKind::OpenFailed, path, file.errorString());
    }
    const QByteArray text = examDataFileText(builtInExamData());
    // write may just fill QFile's buffer, so flush is what brings a full disk to light here.
    if (file.write(text) != text.size() || !file.flush()) {
        // Taken before remove, which can replace the error text. The partial file must go, or the
        // next attempt would be refused because the file exists.
        const QString reason = file.errorString();
        file.remove();
        throw LabError(ErrorKind::WriteFailed, path, reason);
    }
    file.close();
    return path;
}

QStringList measureReference(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        throw LabError(ErrorKind::PathNotFound, folder, QStringLiteral("no such folder"));
    // Groups 1 to 3 are a page's stem, row and extension, and groups 4 to 6 a picture's. Letter
    // case counts and rows have no leading zero, so Vexa1.txt and vexa01.txt are listed as unused.
    static const QRegularExpression Name(QStringLiteral(
        "^(?:(vexa)([1-9]|1[0-9]|20)\\.(txt|mht|htm|html)|(picture)([1-9]|1[0-9]|20)\\.(bmp|"
        "jpg|gif))$"));
    std::map<int, MeasuredRow> pages, pictures;
    QStringList unused;
    for (const ListedEntry &file : listEntriesWithInfo(folder, QStringLiteral("*.*"))) {
        const QRegularExpressionMatch match = Name.match(file.name);
        if (!match.hasMatch()) {
            unused.append(file.name);
            continue;
        }
        // The groups of the alternative that didn't match have length 0. For picture7.jpg group 1
        // is empty, so base is 4, the row is group 5, which is 7, and the extension is group 6.
        const bool page = match.capturedLength(1) > 0;
        const int base = page ? 1 : 4;
        const int row = match.captured(base + 1).toInt();
        // The map creates a row at its first file, and later files of that row add to it.
        measureFile(folder, file, match.captured(base), match.captured(base + 2),
                    (page ? pages : pictures)[row]);
    }
    // A folder that holds nothing but unused names ends here too, without listing them.
    if (pages.empty() && pictures.empty())
        throw LabError(ErrorKind::FileNotFound, folder,
                       QStringLiteral("no reference file in it: vexa1.txt, vexa1.mht, vexa1.htm "
                                      "… vexa20.html, picture1.bmp … picture20.gif"));

    QStringList lines{
        QStringLiteral("; exam.ini entries measured from %1").arg(folder),
        QStringLiteral("; 量自 %1 的参考网页与图片；SaveKind 与 FormatCode 须另行填写").arg(folder),
        QStringLiteral("; SaveKind and FormatCode are not measured: set them by "
                       "hand")};
    // Sorted so that the output doesn't depend on the order of the listing.
    unused.sort();
    for (const QString &name : unused)
        lines.append(QStringLiteral("; not a reference file name, left out: %1").arg(name));
    // std::map walks its rows as numbers, so row 2 comes before row 10.
    for (const auto &[row, measured] : pages) {
        appendSize(lines, pageKey(row, "TxtSize"), measured.txtSize);
        appendSize(lines, pageKey(row, "MhtSize"), measured.mhtSize);
        if (measured.title) {
            // The note starts with a semicolon like the other remarks, and stands right above the
            // title it is about.
            if (!measured.titleNote.isEmpty())
                lines.append(measured.titleNote);
            lines.append(pageKey(row, "Title") + QLatin1Char('=') + *measured.title);
        }
    }
    for (const auto &[row, measured] : pictures) {
        appendSize(lines, pictureKey(row, "BmpSize"), measured.bmpSize);
        appendSize(lines, pictureKey(row, "JpgSize"), measured.jpgSize);
        appendSize(lines, pictureKey(row, "GifSize"), measured.gifSize);
    }
    return lines;
}

} // namespace lab::check
