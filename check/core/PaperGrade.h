#pragma once

#include "ExamData.h"
#include "FileSystem.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The grades of what an examinee saved: the web page (IE1) and the picture (IE2).
namespace lab::check {

struct PageRow
{
    qint16 SaveKind = 0; // 1 complete page, 2 web archive, 3 page file alone, 4 plain text
    qint32 TxtSize = 0;
    qint32 MhtSize = 0;
    QString PageTitle; // lower case, "<title>" through "</title>"
};

struct PictureRow
{
    qint16 FormatCode = 0;
    qint32 BmpSize = 0;
    qint32 JpgSize = 0;
    qint32 GifSize = 0;
    // Another size a .bmp may have (the picture saved at a smaller colour depth); 0 for none.
    qint32 BmpAlternateSize = 0;
};

using PageTableRows = std::array<PageRow, 20>;
using PictureTableRows = std::array<PictureRow, 20>;

// The expected pages and pictures, selected by question number 1 to 20.
struct GradeTables
{
    PageTableRows PageTable;
    PictureTableRows PictureTable;
    // Not graded: the weights of the total and the exam's name, for check.xlsx.
    ScoreWeights Weights;
    QString ExamTitle;
};
// The tables of `data`: titles lower-cased as the grade compares them, the alternative bmp
// size given to the rows whose BmpSize is the large picture's.
GradeTables makeGradeTables(const ExamData &data);
// The tables of the built-in exam data.
GradeTables makeGradeTables();
// The tables of appFolder/exam.ini (see loadExamData); throws its first malformed entry.
GradeTables loadGradeTables(const QString &appFolder);

// The row of question `number`; throws SubscriptOutOfRange naming `where` outside 1 to 20.
const PageRow &pageRow(const GradeTables &tables, int number, const QString &where);
const PictureRow &pictureRow(const GradeTables &tables, int number, const QString &where);

using FileGrade =
    std::function<qint16(const QString &folder, const QString &stem, const QString &name)>;

// The files GradePaperFolder grades: those of answerFolder/paper (hidden, system and read-only
// ones included, no subfolders), or of the answer folder itself when paper holds no file.
struct PaperListing
{
    QString folder;           // the listed folder, no trailing separator
    QList<ListedEntry> files; // a plain file's size is -1 when the listing did not look at it
    FileHandle paper;         // paper/ when it is the folder listed
    int fd = -1;              // the listed folder, open: its files are opened relative to it

    FolderRef ref() const { return FolderRef(folder, fd); }
};
PaperListing listPaperFolder(const FolderRef &answerFolder);

// A file grade that is handed the length the listing found.
using ListedFileGrade =
    std::function<qint16(const FolderRef &folder, const QString &stem, const ListedEntry &file)>;

// The smallest grade among the listed files, leaving out files the grade does not apply to;
// 0 if none applies.
qint16 GradePaperFolder(const PaperListing &listing, const QString &stem,
                        const ListedFileGrade &grade);
// The same over a fresh listing of answerFolder, with a grade that measures files itself.
qint16 GradePaperFolder(const QString &answerFolder, const QString &stem, const FileGrade &grade);

// The lower-cased title element of the first line holding "<title>", cut from "<title>" for
// as far as the first "</title>" of that line reaches; empty when no line holds "<title>";
// nullopt when that cut has a negative length. Throws the open error of the file.
std::optional<QString> ReadTitle(const QString &path);
// The same for the file `name` of `folder`, opened relative to it when it is open.
std::optional<QString> ReadTitle(const FolderRef &folder, const QString &name);

// The grade of one file, 2 to 6, or GradeNotApplicable. The file is measured by name inside
// `folder` (relative to it when it is open); `size`, where given, is its length as the listing
// found it.
qint16 PageFileGrade(const FolderRef &folder, const QString &stem, const QString &name,
                     const PageRow &row, std::optional<qint64> size = std::nullopt);
qint16 PictureFileGrade(const FolderRef &folder, const QString &stem, const QString &name,
                        const PictureRow &row, std::optional<qint64> size = std::nullopt);

} // namespace lab::check
