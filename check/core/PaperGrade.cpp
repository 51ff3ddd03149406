/*
 * Grades the saved pages and pictures of one examinee against tables built from the exam data.
 * listPaperFolder picks the folder to grade and lists its files, GradePaperFolder runs a grading
 * function over them and keeps the lowest grade, and PageFileGrade and PictureFileGrade score a
 * single file from its name, size or title. pageRow and pictureRow supply the table row that a
 * question number selects. Files are reached through open folder descriptors where there are any,
 * so a PaperListing must keep its descriptor valid while it is graded.
 */
#include "PaperGrade.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"

#include <cerrno>
#include <optional>

namespace lab::check {

namespace {

// Both tags are in lower case because they are searched for in lower-cased lines.
const QString TitleOpen = QStringLiteral("<title>");
const QString TitleClose = QStringLiteral("</title>");
// A file of a graded type gets this much before any test. It must not be 0, which GradePaperFolder
// takes to mean that nothing has been graded yet.
constexpr qint16 BaseGrade = 2;
constexpr qint16 TestPassed = 2;

// The text after the first ".", or the whole name when it has none.
QStringView extensionOf(const QString &name)
{
    // The first dot counts, not the last: "a.b.txt" gives "b.txt", which no grade accepts. The
    // result is a view into the name and must not outlive it.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView(name) : QStringView(name).sliced(dot + 1);
}

// Both ends of the range pass. The expected size is widened first so that the subtraction is done
// in 64 bits.
bool withinTolerance(qint64 size, qint32 expected)
{
    return std::abs(size - qint64(expected)) <= PageSizeTolerance;
}

// Only a folder passes, however the attributes of the entry are combined; a missing entry
// is no failure here, just no bonus.
bool hasCompanionFolder(const FolderRef &folder, const QString &name)
{
    int value = 0;
    try {
        value = entryAttributes(folder, name);
    } catch (const LabError &) {
        return false;
    }
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return false;
    // Without this step a plain file that carries only Archive could compare as high as a folder;
    // here it drops to 0 and fails.
    if (value >= Attr::Archive)
        value -= Attr::Archive;
    return value >= Attr::Directory;
}

template <typename Row, size_t N>
const Row &rowOf(const std::array<Row, N> &table, int number, const QString &where,
                 const char *what)
{
    // Question numbers count from 1, so number 1 is row 0 and number N the last row. The test
    // comes before the cast, which would turn 0 or a negative number into a huge index.
    if (number < 1 || number > int(N))
        throw LabError(ErrorKind::SubscriptOutOfRange, where,
                       QStringLiteral("%1 question %2 outside 1 to %3")
                           .arg(QLatin1String(what))
                           .arg(number)
                           .arg(N));
    return table[size_t(number - 1)];
}

} // namespace

GradeTables makeGradeTables(const ExamData &data)
{
    GradeTables tables;
    for (size_t i = 0; i < tables.PageTable.size(); ++i) {
        const ExamPage &page = data.Pages[i];
        // The title is lower-cased because PageFileGrade compares it exactly with what ReadTitle
        // returns, which is lower-cased too.
        tables.PageTable[i] =
            PageRow{page.SaveKind, page.TxtSize, page.MhtSize, lowerChars(page.PageTitle)};
    }
    for (size_t i = 0; i < tables.PictureTable.size(); ++i) {
        const ExamPicture &picture = data.Pictures[i];
        // Only a picture whose BMP size equals LargeBmpSize gets a second accepted size; 0 tells
        // PictureFileGrade that there is none.
        tables.PictureTable[i] =
            PictureRow{picture.FormatCode, picture.BmpSize, picture.JpgSize, picture.GifSize,
                       picture.BmpSize == data.LargeBmpSize ? data.LargeBmpAlternateSize : 0};
    }
    tables.Weights = data.Weights;
    tables.ExamTitle = data.examTitle();
    return tables;
}

GradeTables makeGradeTables()
{
    return makeGradeTables(builtInExamData());
}

GradeTables loadGradeTables(const QString &appFolder)
{
    return makeGradeTables(loadExamData(appFolder));
}

// The row returned lies inside the tables, which must outlive its use.
const PageRow &pageRow(const GradeTables &tables, int number, const QString &where)
{
    return rowOf(tables.PageTable, number, where, "page");
}

const PictureRow &pictureRow(const GradeTables &tables, int number, const QString &where)
{
    return rowOf(tables.PictureTable, number, where, "picture");
}

PaperListing listPaperFolder(const FolderRef &answerFolder)
{
    const QString all = QStringLiteral("*.*");
    constexpr int Files = Attr::Hidden | Attr::System;
    QString spelt = QString::fromLatin1(PaperFolder);
    // A linked paper folder would be graded from wherever it points: it is refused.
    FileHandle paper;
    // Filled only when the exact spelling is not found, and then used again below so that the
    // answer folder is not listed twice.
    std::optional<QList<ListedEntry>> answerEntries;
    try {
        paper = openFolderIn(answerFolder, spelt, false, false);
    } catch (const LabError &error) {
        if (error.kind() != ErrorKind::PathNotFound)
            throw;
        // Not under that spelling: one listing of the answer folder tells whether it is there
        // in another letter case, and holds the files graded when it is not.
        answerEntries = listEntriesWithInfo(answerFolder, all, Files | Attr::Directory, false);
        for (const ListedEntry &entry : std::as_const(*answerEntries)) {
            // Links are kept as candidates so that a linked paper folder in another letter case
            // reaches openFolderIn and is refused there, not silently passed over.
            if (!(entry.attributes & Attr::Directory) && !entry.link)
                continue;
            if (!matchesPattern(entry.name, spelt))
                continue;
            spelt = entry.name;
            // A failure here is thrown from inside the handler, so the surrounding catch does not
            // see it and it goes to the caller.
            paper = openFolderIn(answerFolder, spelt, false, false);
            break;
        }
    }
    // Sizes are looked up only for the files a grade measures, relative to the open folder.
    PaperListing listing{answerFolder.pathOf(spelt), {}, std::move(paper)};
    // Taken after the move, from the handle the listing now owns, so the descriptor stays valid as
    // long as the listing does.
    listing.fd = listing.paper.get();
    if (listing.paper.isOpen())
        listing.files = listEntriesWithInfo(listing.ref(), all, Files, false);
    // A paper folder that is missing, empty or holds nothing but folders leads here, and the files
    // directly in the answer folder are graded instead. The descriptor is then borrowed from the
    // caller, who must keep the answer folder open while the listing is in use.
    if (listing.files.isEmpty()) {
        listing.folder = answerFolder.path;
        listing.paper = FileHandle();
        listing.fd = answerFolder.fd;
        if (!answerEntries) {
            listing.files = listEntriesWithInfo(answerFolder, all, Files, false);
        } else {
            // This listing was made with folders included, so they are dropped here to match the
            // listing above.
            for (const ListedEntry &entry : std::as_const(*answerEntries))
                if (!(entry.attributes & Attr::Directory))
                    listing.files.append(entry);
        }
    }
    return listing;
}

namespace {

// True for the names a page or picture grade measures or reads.
bool gradedName(const QString &name)
{
    static const QStringList Graded{
        QStringLiteral("txt"), QStringLiteral("mht"), QStringLiteral("htm"), QStringLiteral("html"),
        QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("gif")};
    // Letter case is ignored, so a link named "1.HTM" stops the run as well.
    return Graded.contains(extensionOf(name).toString().toLower());
}

} // namespace

qint16 GradePaperFolder(const PaperListing &listing, const QString &stem,
                        const ListedFileGrade &grade)
{
    qint16 value = 0;
    const FolderRef folder = listing.ref();
    for (const ListedEntry &file : listing.files) {
        // A saved page or picture that is a link would be graded by the link's own size, or
        // read from wherever it points: it stops the run, as a linked paper folder does.
        if (file.link && gradedName(file.name))
            throwSystemError(ErrorKind::PathFileAccess, folder.pathOf(file.name), ELOOP);
        const qint16 g = grade(folder, stem, file);
        // The lowest grade wins: 6, 2 and 4 give 2, and a folder without a gradable file gives 0.
        // For a file that does not apply to leave an earlier grade alone, GradeNotApplicable must
        // not be lower than a real grade.
        if (value == 0) {
            if (g != GradeNotApplicable)
                value = g;
        } else if (g < value) {
            value = g;
        }
    }
    return value;
}

qint16 GradePaperFolder(const QString &answerFolder, const QString &stem, const FileGrade &grade)
{
    // Adapts a grading function that takes only paths and names; the listed entry's other details
    // are not passed on.
    return GradePaperFolder(
        listPaperFolder(answerFolder), stem,
        [&](const FolderRef &folder, const QString &fileStem, const ListedEntry &file) {
            return grade(folder.path, fileStem, file.name);
        });
}

std::optional<QString> ReadTitle(const QString &path)
{
    return ReadTitle(FolderRef(path), QString());
}

std::optional<QString> ReadTitle(const FolderRef &folder, const QString &name)
{
    const QString path = name.isEmpty() ? folder.path : folder.pathOf(name);
    QByteArray bytes;
    // An empty name means that the path is itself the file, opened without a folder descriptor.
    // The buffer is cut to the length that readFileInto returns.
    bytes.truncate(readFileInto(bytes, path, {name.isEmpty() ? -1 : folder.fd, name, false}));
    AnsiLineReader reader(path, bytes);
    while (!reader.atEnd()) {
        const QString lower = lowerChars(reader.readLine());
        const qsizetype p = firstPosition(lower, TitleOpen);
        if (p == 0)
            continue;
        const qsizetype q = firstPosition(lower, TitleClose);
        // Positions count from 1, and the result includes both tags: in "<title>abc</title>" p is
        // 1 and q is 11, so the length is 11 - 1 + 8 = 18. Only the first line with an opening tag
        // is looked at. If the closing tag is not on it, q is 0: an opening tag at position 9 or
        // later gives a negative length and no title, an earlier one a cut-off piece.
        const qsizetype length = q - p + TitleClose.size();
        if (length < 0)
            return std::nullopt;
        return lower.mid(p - 1, length);
    }
    return QString();
}

qint16 PageFileGrade(const FolderRef &folder, const QString &stem, const QString &name,
                     const PageRow &row, std::optional<qint64> size)
{
    const QStringView extension = extensionOf(name);
    qint16 grade = BaseGrade;
    if (extension == QLatin1String("txt") || extension == QLatin1String("mht")) {
        const bool text = extension == QLatin1String("txt");
        // With SaveKind 4 and stem "7", a file "7.txt" of the right size gets 2 + 2 + 2 = 6, and
        // "8.txt" of that size gets 4. The size is tested whatever SaveKind asks for.
        const qint16 namedKind = text ? 4 : 2;
        if (row.SaveKind == namedKind &&
            name == stem + (text ? QStringLiteral(".txt") : QStringLiteral(".mht")))
            grade += TestPassed;
        if (withinTolerance(size ? *size : fileLength(folder, name),
                            text ? row.TxtSize : row.MhtSize))
            grade += TestPassed;
        return grade;
    }
    if (extension == QLatin1String("html") || extension == QLatin1String("htm")) {
        if (row.SaveKind == 3 &&
            (name == stem + QStringLiteral(".html") || name == stem + QStringLiteral(".htm")))
            grade += TestPassed;
        // For this kind the bonus depends on the folder beside the page, not on the page's own
        // name. SaveKind cannot be both 1 and 3, so with the title the grade stays at 6 or below.
        if (row.SaveKind == 1 && hasCompanionFolder(folder, stem + QStringLiteral(".files")))
            grade += TestPassed;
        const std::optional<QString> title = ReadTitle(folder, name);
        if (title && *title == row.PageTitle)
            grade += TestPassed;
        return grade;
    }
    return GradeNotApplicable;
}

qint16 PictureFileGrade(const FolderRef &folder, const QString &stem, const QString &name,
                        const PictureRow &row, std::optional<qint64> size)
{
    const QStringView extension = extensionOf(name);
    qint32 expected = 0;
    if (extension == QLatin1String("bmp"))
        expected = row.BmpSize;
    else if (extension == QLatin1String("jpg"))
        expected = row.JpgSize;
    else if (extension == QLatin1String("gif"))
        expected = row.GifSize;
    else
        return GradeNotApplicable;

    qint16 grade = BaseGrade;
    if (name == stem + QLatin1Char('.') + extension.toString())
        grade += TestPassed;
    const qint64 length = size ? *size : fileLength(folder, name);
    // Picture sizes must match to the byte, unlike page sizes. The alternate size is tried only
    // when the first fails, so size adds its 2 points once.
    if (length == expected)
        grade += TestPassed;
    else if (extension == QLatin1String("bmp") && row.BmpAlternateSize != 0 &&
             length == row.BmpAlternateSize)
        grade += TestPassed;
    return grade;
}

} // namespace lab::check
