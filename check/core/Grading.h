#pragma once

#include "PaperGrade.h"

#include <QString>
#include <QStringList>

namespace lab::check {

// The answer folders under appFolder/result in listing order: plain folders (attribute value
// exactly 16) with names of 8 characters or more. Throws SubscriptOutOfRange at a 3001st.
QStringList scanExaminees(const QString &appFolder);

// One grading run: reads the keys, writes appFolder/check.xls anew with the header and one
// row per answer folder, and returns the number of rows below the header. A failure stops
// the run where it happens; what was written before stays in check.xls.
int RunGrading(const QString &appFolder, const GradeTables &tables);

// "阅卷结束，批阅N份答卷"
QString completionText(int count);

} // namespace lab::check
