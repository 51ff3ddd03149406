#pragma once

#include "LabError.h"

#include <QString>

#include <exception>

namespace lab {

// A failure that a window shows with one more sentence after its advice: what else the staff
// can do about it (the English line and --batch stay the failure's own).
class HintedFailure : public LabError
{
public:
    HintedFailure(const LabError &error, QString hint) : LabError(error), m_hint(std::move(hint)) {}
    const QString &hint() const { return m_hint; }

private:
    QString m_hint;
};

// A failure as a window shows it, chosen from the failure's own fields (its kind, its file and
// line, the system's error code, the examinee's file it came from), never from its English
// words.
struct FailureView
{
    // What failed and the file (and line) it concerns, in the installed translation; for a
    // file made from an examinee's own, that file of the examinee.
    QString headline;
    // One or two sentences on what to do, which a teacher can follow in the window and the
    // file manager (no terminal).
    QString advice;
    // The tool's own English line, as stderr and --batch give it (the box's details).
    QString englishLine;
    // A roster or question file saved as UTF-8, which the suite can convert to GBK itself
    // (convertUtf8ToGbk); empty where there is nothing to mend.
    QString mendableFile;

    // The headline, the advice and a window's hint, one a line.
    QString text() const;
};

FailureView failureView(const std::exception &error);
// failureView(error).text().
QString windowFailureText(const std::exception &error);

// Installs the Chinese translations every window uses, whatever the machine's locale: the
// window toolkit's own (buttons of its standard dialogs: 确定, 取消) and the suite's failure
// texts. Call once after the application object is made.
void installChineseTranslations();

} // namespace lab
