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

// A failure as a window shows it: what failed and the file (line, item) it concerns, in the
// language of the installed translations, then one sentence on what to do about it, then the
// tool's own English line in brackets (the line stderr and --batch give, for the docs).
QString windowFailureText(const std::exception &error);

// Installs the Chinese translations every window uses, whatever the machine's locale: the
// window toolkit's own (buttons of its standard dialogs: 确定, 取消) and the suite's failure
// texts. Call once after the application object is made.
void installChineseTranslations();

} // namespace lab
