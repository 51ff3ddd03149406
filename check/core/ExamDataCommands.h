#pragma once

#include <QString>
#include <QStringList>

// The commands of check that prepare exam.ini instead of grading.
namespace lab::check {

// Writes the built-in exam data as a commented appFolder/exam.ini and returns its path. An
// exam.ini that exists is never replaced: that is refused with PathFileAccess naming it.
QString writeExamDataFile(const QString &appFolder);

// The exam.ini lines measured from the reference pages and pictures in `folder`: for row N,
// vexaN.txt and vexaN.mht give Page N's TxtSize and MhtSize, vexaN.htm (or vexaN.html) its
// Title as the grader reads it, pictureN.bmp, .jpg and .gif the sizes of Picture N. Other
// names give a comment line. Throws PathNotFound for a missing folder, FileNotFound when it
// holds no reference file, InvalidArgument for a page whose title the grader could never
// match and Overflow for a file of 2 GiB or more.
QStringList measureReference(const QString &folder);

} // namespace lab::check
