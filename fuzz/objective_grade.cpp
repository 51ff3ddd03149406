// An answer.tmp or input.tmp as the examinee's workstation left it, graded against a few keys.

#include "FuzzSupport.h"

#include "AnswerKeys.h"
#include "LabError.h"
#include "ObjectiveGrade.h"
#include "Sheet.h"

using namespace lab;
using namespace lab::check;

namespace {

const AnswerKeys &someKeys()
{
    // Built on the first call and kept for the whole run, so each input is graded against the same
    // keys.
    static const AnswerKeys keys = [] {
        AnswerKeys k;
        for (int set = 1; set <= 3; ++set) {
            for (int q = 1; q <= 5; ++q) {
                k.TrueFalseKey.store(set, q, q % 2 ? QStringLiteral("T") : QStringLiteral("F"),
                                     QString());
                // Questions 1 to 5 get B, C, D, A and B, as q % 4 is 1, 2, 3, 0 and 1.
                k.ChoiceKey.store(set, q, QString(QLatin1Char(char('A' + q % 4))), QString());
            }
        }
        return k;
    }();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const PlainCopy copy{QStringLiteral("answer.tmp"),
                         QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))};
    SheetWriter sheet; // writes nowhere
    // Each reader has its own try, so a LabError from one does not keep the same bytes from the
    // next.
    try {
        GradeObjectiveAnswers(copy, someKeys(), sheet);
    } catch (const LabError &) {
    }
    try {
        ReadQuestionNumbers(copy);
    } catch (const LabError &) {
    }
    try {
        ReadTypingCount(copy);
    } catch (const LabError &) {
    }
    return 0;
}
