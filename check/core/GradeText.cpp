/*
 * Turns loosely typed text into numbers and maps letter case for grading. LeadingNumber walks the
 * text once through a NumberScanner, collecting the accepted characters in a plain ASCII string,
 * and std::from_chars converts that string afterwards. The two rounding functions share one
 * range-checked template. No state outlives a call, and a value out of range leaves as an Overflow
 * carrying the caller's `where`.
 */
#include "GradeText.h"

#include "LabError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace lab::check {

namespace {

// A carriage return is not in this set and ends a number: "1 2" reads as 12, "1\r2" as 1.
bool isPassedOver(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// ASCII digits only, unlike QChar::isDigit: take() narrows to char and relies on it.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

class NumberScanner
{
public:
    explicit NumberScanner(QStringView text) : m_text(text) {}

    // The next character that is not passed over, or a null character at the end.
    QChar peek()
    {
        while (m_pos < m_text.size() && isPassedOver(m_text[m_pos]))
            ++m_pos;
        return m_pos < m_text.size() ? m_text[m_pos] : QChar();
    }
    // Call only after peek() has returned an accepted character: peek() leaves m_pos on it, and
    // nothing here checks for the end.
    void take(std::string &into)
    {
        into.push_back(char(m_text[m_pos].unicode()));
        ++m_pos;
    }
    int takeDigits(std::string &into)
    {
        int count = 0;
        while (isDigit(peek())) {
            take(into);
            ++count;
        }
        return count;
    }
    qsizetype position() const { return m_pos; }
    void rewind(qsizetype pos) { m_pos = pos; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// For a number that lies beyond the range of a double: true when it is too small rather than
// too large, told by the decimal exponent of its first non-zero digit. `number` is the sign,
// the digits with an optional point, then "e", the exponent's sign and digits when it has one.
bool belowDoubleRange(const std::string &number)
{
    // "0.001e-400" has its first non-zero digit at index 4 and the point at 1, so lead is -3 and
    // the sum -403: too small. "123e400" gives 2 + 400: too large.
    size_t i = number[0] == '+' || number[0] == '-' ? 1 : 0;
    const size_t mantissaEnd = std::min(number.find('e'), number.size());
    const size_t point = std::min(number.find('.'), mantissaEnd);
    long long lead = 0;
    for (; i < mantissaEnd; ++i) {
        if (number[i] == '.' || number[i] == '0')
            continue;
        lead =
            i < point ? static_cast<long long>(point - i) - 1 : -static_cast<long long>(i - point);
        break;
    }
    long long exponent = 0;
    if (mantissaEnd < number.size()) {
        size_t k = mantissaEnd + 1;
        const bool negative = number[k] == '-';
        if (number[k] == '+' || number[k] == '-')
            ++k;
        // The cap stops a long run of exponent digits from overflowing the sum; the sign of the
        // result is settled by then.
        for (; k < number.size() && exponent < 1000000; ++k)
            exponent = exponent * 10 + (number[k] - '0');
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent < 0;
}

template <typename Whole> Whole toWhole(double value, const QString &where, const char *width)
{
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    // Written as a negated range test so that NaN, which fails every comparison, throws too. For
    // 16 bits 32766.5 rounds to 32766 and fits, while 32767.5 rounds to 32768 and throws.
    if (!(rounded >= double(std::numeric_limits<Whole>::min()) &&
          rounded <= double(std::numeric_limits<Whole>::max())))
        throw LabError(ErrorKind::Overflow, where,
                       QStringLiteral("%1 does not fit %2 bits")
                           .arg(QString::number(value, 'g', 17), QLatin1String(width)));
    return Whole(rounded);
}

} // namespace

// "1 2.5D+1x" collects "12.5", then "e+1", and gives 125.
double LeadingNumber(QStringView text, const QString &where)
{
    NumberScanner scan(text);
    std::string number;
    if (scan.peek() == QLatin1Char('+') || scan.peek() == QLatin1Char('-'))
        scan.take(number);
    int digits = scan.takeDigits(number);
    if (scan.peek() == QLatin1Char('.')) {
        scan.take(number);
        digits += scan.takeDigits(number);
    }
    // A lone sign or point ends here, so from_chars is always given at least one digit.
    if (digits == 0)
        return 0.0;

    const QChar e = scan.peek();
    if (e == QLatin1Char('e') || e == QLatin1Char('E') || e == QLatin1Char('d') ||
        e == QLatin1Char('D')) {
        const qsizetype before = scan.position();
        // Spelt "e" whichever letter was read: from_chars does not know D, and belowDoubleRange
        // looks for a small e.
        std::string exponent = "e";
        std::string ignored;
        scan.take(ignored);
        if (scan.peek() == QLatin1Char('+') || scan.peek() == QLatin1Char('-'))
            scan.take(exponent);
        if (scan.takeDigits(exponent) > 0)
            number += exponent;
        else
            scan.rewind(before); // "1E" and "1E+" read as 1
    }

    // from_chars accepts a leading minus but no leading plus.
    const char *first = number.data();
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    Q_UNUSED(end);
    if (error == std::errc::result_out_of_range) {
        // from_chars reports both extremes with the same error and leaves `value` untouched:
        // "1e-400" becomes 0, "1e400" throws.
        if (belowDoubleRange(number))
            return 0.0;
        throw LabError(ErrorKind::Overflow, where,
                       QStringLiteral("number %1 is too large").arg(text.toString()));
    }
    return value;
}

qint16 toWhole16(double value, const QString &where)
{
    return toWhole<qint16>(value, where, "16");
}

qint32 toWhole32(double value, const QString &where)
{
    return toWhole<qint32>(value, where, "32");
}

// QString::toUpper could lengthen the text, as "ß" becomes "SS"; mapping each QChar alone leaves
// it as it is.
QString upperChars(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[i].toUpper();
    return out;
}

QString lowerChars(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[i].toLower();
    return out;
}

} // namespace lab::check
