#pragma once

#include "ExamineeScan.h"
#include "FileSystem.h"

#include <QString>

namespace lab::check {

// The exam mail domain from appFolder/check.ini, lower-cased; the built-in default when the
// file, the entry or its value is missing.
QString loadExamMailDomain(const QString &appFolder);

// The mail-settings grade 0 to 6 of one examinee: a point for each right line of
// result/<folder>/email.db, and 2 more when result/<ExamNumber>/ holds no ".eml" file.
// Throws FileNotFound for a missing email.db and InputPastEnd when it ends too early.
qint16 MailSettingsGrade(const FolderRef &results, const FolderRef &answerFolder,
                         const AnswerFolder &examinee, const QString &examMailDomain);

} // namespace lab::check
