#pragma once

#include "ExamLayout.h"
#include "SealState.h"

#include <QString>
#include <QStringList>

#include <functional>

// The day's jobs, run through the tools' own cores on the stage folder each tool works on.
// Each returns the line the tool itself ends with and throws the tool's LabError.
namespace lab::examday {

// rosterpack on prepare/.
QString packRoster(const ExamPaths &paths);
// questionpack on prepare/.
QString packQuestions(const ExamPaths &paths);
// textseal on seal/: seals plain files, restores sealed ones (a second run).
QString sealTexts(const ExamPaths &paths);
// mailprep on prepare/.
QString prepareMailFolders(const ExamPaths &paths);
// check on grade/: its completion line, where the sheets are and, with `skipBroken`, the answer
// folders passed over (an answer folder that stops the run throws check::AnswerFolderFailure).
QString gradeAnswers(const ExamPaths &paths, bool skipBroken = false);
// mailmark on grade/; each note as it is met.
QString gradeMails(const ExamPaths &paths, const std::function<void(const QString &)> &note);

// The seal state of `folder`'s texts, as textseal's window shows it. textseal's core works in
// the current folder: this enters `folder` and goes back, one caller at a time.
scramble::SealCount countSealState(const QString &folder);

} // namespace lab::examday
