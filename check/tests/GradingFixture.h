#pragma once

#include "TestSupport.h"

#include "FileSystem.h"

#include <QHash>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

// Small exams for the tests of the grading run, the window and the command line: two key files
// and three examinees whose rows are written out below character for character.
namespace lab::check::test {

inline constexpr quint8 Key = 'K';

inline void writeSmallKeys(const QString &appFolder)
{
    labtest::writeFile(
        joinPath(appFolder, QStringLiteral("answer1.db")),
        sample::ansiLines({QStringLiteral("-----第一套-----"), QStringLiteral("1. 题一  T"),
                           QStringLiteral("2. 题二  F"), QStringLiteral("3. 题三 t"),
                           QStringLiteral("-----第二套-----"), QStringLiteral("1. 题一 F")}));
    labtest::writeFile(
        joinPath(appFolder, QStringLiteral("answer2.db")),
        sample::ansiLines({QStringLiteral("-----第一套-----"), QStringLiteral("1. 选择一"),
                           QStringLiteral("A. 甲"), QStringLiteral("KEY=B"),
                           QStringLiteral("2. 选择二"), QStringLiteral("key=c"),
                           QStringLiteral("-----第二套-----"), QStringLiteral("1. 选择一"),
                           QStringLiteral("KEY=D")}));
}

inline QByteArray pageWithTitle(const QString &titleLine)
{
    return sample::ansiLines(
        {QStringLiteral("<html><head>"), titleLine, QStringLiteral("</head></html>")});
}

// Paper set 1, all graded cells 6: a right text save, a right jpg, right mail settings and no
// mail folder.
inline sample::Examinee examineeA()
{
    sample::Examinee e;
    e.examNumber = QStringLiteral("010001");
    e.name = QStringLiteral("张伟");
    e.pageLine = QStringLiteral("1 网页题");
    e.pictureLine = QStringLiteral("2 图片题");
    e.trueFalseLine = QStringLiteral("J1_1T+J1_2T+J1_3T+");
    e.choiceLine = QStringLiteral("X1_1B+X1_2C+X1_3NULL+");
    e.typingLine = QStringLiteral("85 字");
    e.emailLines = sample::rightEmailLines(e.examNumber, QStringLiteral("exam.lab"));
    e.saved = {{QStringLiteral("vexa.txt"), "abc", 730},
               {QStringLiteral("picture.jpg"), "\xff\xd8", 36548}};
    return e;
}

// Paper set 2, saved straight into the answer folder: a complete page with its folder, the
// smaller bmp of a large picture, mail skipped and the template mail left in place.
inline sample::Examinee examineeB()
{
    sample::Examinee e;
    e.examNumber = QStringLiteral("020002");
    e.name = QStringLiteral("李晓明");
    e.pageLine = QStringLiteral("4 网页题");
    e.pictureLine = QStringLiteral("4 图片题");
    e.trueFalseLine = QStringLiteral("J2_1F+J2_2F+");
    e.choiceLine = QStringLiteral("X2_1d+");
    e.typingLine = QStringLiteral("12.5 字");
    e.emailLines = {QStringLiteral("No email")};
    e.inPaperFolder = false;
    e.saved = {{QStringLiteral("vexa.htm"),
                pageWithTitle(QStringLiteral("<TITLE>计算机网络基础</TITLE>"))},
               {QStringLiteral("vexa.files"), {}, -1, true},
               {QStringLiteral("picture.bmp"), "BM", 554002}};
    e.mail = sample::MailFolder::WithMail;
    return e;
}

// Twelve true/false items, an empty choice line, only a word-processor document in paper/,
// two of four mail lines right and an emptied mail folder.
inline sample::Examinee examineeC()
{
    sample::Examinee e;
    e.examNumber = QStringLiteral("030003");
    e.name = QStringLiteral("赵丽华");
    e.pageLine = QStringLiteral("13 网页题");
    e.pictureLine = QStringLiteral("11 图片题");
    e.trueFalseLine = QStringLiteral("J1_1T+").repeated(12);
    e.choiceLine = QString();
    e.typingLine = QStringLiteral(" 85 字");
    e.emailLines = {QStringLiteral("030003 "), QStringLiteral("030003@EXAM.LAB"),
                    QStringLiteral("exam.lab"), QStringLiteral("mail.exam.lab")};
    e.saved = {{QStringLiteral("vexa.doc"), "\xd0\xcf\x11\xe0", 100}};
    e.mail = sample::MailFolder::Empty;
    return e;
}

// check.xls of the three examinees A, B and C, as grading them writes it: GBK, CR LF, a tab
// after every cell. Kept whole in the tests' data folder.
inline QByteArray goldenSheet()
{
    static const QByteArray bytes = labtest::readAll(QFINDTESTDATA("data/three-examinees.xls"));
    return bytes;
}

// The header row of every check.xls.
inline QString sheetHeader()
{
    const QString text = fromAnsi(goldenSheet());
    return text.left(text.indexOf(QStringLiteral("\r\n")) + 2);
}

// The rows of the three examinees, by answer folder name (exam number and name).
inline QHash<QString, QString> expectedRows()
{
    QHash<QString, QString> rows;
    const QString text = fromAnsi(goldenSheet()).mid(sheetHeader().size());
    for (const QString &row : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        rows.insert(cells.value(0) + cells.value(1), row + QStringLiteral("\r\n"));
    }
    return rows;
}

// The names of `folder` in the order the file system returns them, read here directly so that
// the expected row order does not come from the code under test.
inline QStringList directoryOrder(const QString &folder)
{
    QStringList names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir))
            names.append(QFile::decodeName(entry->d_name));
        ::closedir(dir);
    }
    return names;
}

// Of `rows`, those whose folder lies in appFolder/result, in listing order.
inline QString rowsInListingOrder(const QString &appFolder, const QHash<QString, QString> &rows)
{
    QString text;
    for (const QString &name : directoryOrder(joinPath(appFolder, QStringLiteral("result"))))
        text += rows.value(name);
    return text;
}

inline void makeReadOnly(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0555);
}

} // namespace lab::check::test
