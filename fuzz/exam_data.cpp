// exam.ini: every entry read over the built-in values; what is read, written back as a file,
// reads again without a fault and to the same file.

#include "FuzzSupport.h"

#include "ExamData.h"
#include "LabError.h"

using namespace lab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ExamData read = builtInExamData();
    parseExamData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                  QStringLiteral("exam.ini"), read);
    const QByteArray written = examDataFileText(read);
    ExamData again = builtInExamData();
    const QList<LabError> faults = parseExamData(written, QStringLiteral("exam.ini"), again);
    fuzz::require(faults.isEmpty(), "a written exam.ini reads without a fault");
    fuzz::require(examDataFileText(again) == written, "a written exam.ini reads as written");
    return 0;
}
