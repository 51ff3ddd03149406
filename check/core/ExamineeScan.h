#pragma once

#include "FileSystem.h"
#include "LabError.h"

#include <QList>
#include <QString>

#include <optional>

namespace lab::check {

// One answer folder under result/ as the scan found it. Every grade, the dry run and the
// roster's cross-check take the exam number and the name from here.
struct AnswerFolder
{
    QString name;       // the listed name, the file system's own bytes: opens the folder
    QString path;       // result/ joined with the name, for messages
    QString shown;      // the name for a person, GBK bytes decoded
    QString examNumber; // the first 6 characters of the shown name
    QString examinee;   // the characters after the exam number
};

// What a scan of appFolder/result found: the folder itself, open when it exists, and its
// answer folders in listing order.
struct ExamineeScan
{
    QString resultsPath; // appFolder/result in the letter case found
    FileHandle resultsFd;
    QList<AnswerFolder> folders;
    std::optional<AnswerFolder> beyondLimit; // the 3001st, when the scan was told to stop there
    // Folders named like answer folders that are passed over for being read-only (attribute
    // value 17): not graded, which the dry run points out.
    QList<AnswerFolder> readOnly;

    // result/, for opening its entries relative to it.
    FolderRef results() const { return FolderRef(resultsPath, resultsFd.get()); }
};

// The record of the entry `name` of the folder `resultsPath`.
AnswerFolder answerFolderOf(const QString &resultsPath, const QString &name);

// The answer folders under appFolder/result (any letter case, a link to a folder followed)
// in listing order: plain folders (attribute value exactly 16) with names of 8 characters or
// more. A missing result/ holds none. Throws SubscriptOutOfRange at a 3001st, or, with
// `stopAtLimit`, stops the listing there and keeps it as beyondLimit.
ExamineeScan scanExaminees(const QString &appFolder, bool stopAtLimit = false);

// The failure that a 3001st answer folder is.
LabError tooManyFolders(const AnswerFolder &folder);

} // namespace lab::check
