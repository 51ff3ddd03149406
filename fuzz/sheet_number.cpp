// The number cells of the sheets: any double or whole number, written as a cell, reads back
// as its value.

#include "FuzzSupport.h"

#include "Sheet.h"

#include <cmath>
#include <cstring>

using namespace lab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    double value = 0;
    qint64 whole = 0;
    std::memcpy(&value, data, 8);
    std::memcpy(&whole, data, 8);
    const QString cell = NumberCell(value);
    fuzz::require(cell.size() >= 3 && cell.endsWith(QLatin1Char(' ')) &&
                      (cell.startsWith(QLatin1Char(' ')) || cell.startsWith(QLatin1Char('-'))),
                  "a number cell is a sign place, digits and a space");
    if (std::isfinite(value)) {
        bool ok = false;
        const double back = QStringView(cell).sliced(1).trimmed().toDouble(&ok);
        // Rounded to 15 digits, the very largest doubles step past the largest one.
        fuzz::require(ok || std::fabs(value) > 1.797693134862315e308,
                      "a number cell reads as a number");
        fuzz::require(!ok ||
                          std::fabs(std::fabs(back) - std::fabs(value)) <= std::fabs(value) * 1e-14,
                      "a number cell keeps 15 significant digits");
    }
    const QString wholeCell = NumberCell(whole);
    bool ok = false;
    const qint64 wholeBack =
        (wholeCell.startsWith(QLatin1Char('-')) ? wholeCell : wholeCell.sliced(1))
            .trimmed()
            .toLongLong(&ok);
    fuzz::require(ok && wholeBack == whole, "a whole number cell reads as its value");
    return 0;
}
