// The numbers and letters of the texts the grader reads.

#include "FuzzSupport.h"

#include "AnsiText.h"
#include "GradeText.h"
#include "LabError.h"

#include <cmath>

using namespace lab;
using namespace lab::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fromAnsi(fuzz::bytesOf(data, size));
    // Unicode case mapping can lengthen a text, as ß becomes SS, so these helpers are held to one
    // character for one.
    fuzz::require(upperChars(text).size() == text.size(), "upper case keeps the length");
    fuzz::require(lowerChars(text).size() == text.size(), "lower case keeps the length");
    try {
        const double value = LeadingNumber(text, QStringLiteral("input"));
        fuzz::require(std::isfinite(value), "a number read is finite");
        // Each conversion has its own try, so a value refused for 16 bits still reaches the 32-bit
        // one. A LabError is an accepted answer to bad input.
        try {
            toWhole16(value, QStringLiteral("input"));
        } catch (const LabError &) {
        }
        try {
            toWhole32(value, QStringLiteral("input"));
        } catch (const LabError &) {
        }
    } catch (const LabError &) {
    }
    return 0;
}
