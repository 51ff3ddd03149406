#include "AnsiText.h"

#include "LabError.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace lab {

namespace {

#ifdef Q_OS_WIN
QStringDecoder makeDecoder()
{
    return QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}
QStringEncoder makeEncoder()
{
    return QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}
#else
QStringDecoder makeDecoder()
{
    return QStringDecoder("GBK", QStringConverter::Flag::Stateless);
}
QStringEncoder makeEncoder()
{
    return QStringEncoder("GBK", QStringConverter::Flag::Stateless);
}
#endif

// Opening a converter costs more than converting a short cell, so each thread keeps one of
// each; the state is reset before every use, so no call sees another's partial input.
QStringEncoder &encoder()
{
    thread_local QStringEncoder cached = makeEncoder();
    if (!cached.isValid())
        throw LabError(ErrorKind::InvalidArgument,
                       QStringLiteral("ANSI code page (GBK) converter"));
    cached.resetState();
    return cached;
}

QStringDecoder &decoder()
{
    thread_local QStringDecoder cached = makeDecoder();
    if (!cached.isValid())
        throw LabError(ErrorKind::InvalidArgument,
                       QStringLiteral("ANSI code page (GBK) converter"));
    cached.resetState();
    return cached;
}

} // namespace

namespace {

// Every ANSI code page the tools meet keeps ASCII as it is, so text that is all ASCII (most
// cells and lines: digits, marks, exam numbers) needs no converter.
bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

} // namespace

QByteArray toAnsi(QStringView text)
{
    if (isAscii(text)) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        std::transform(text.begin(), text.end(), bytes.begin(),
                       [](QChar c) { return char(c.unicode()); });
        return bytes;
    }
    return encoder().encode(text);
}

void appendAnsi(QByteArray &into, QStringView text)
{
    if (!isAscii(text)) {
        into.append(encoder().encode(text));
        return;
    }
    const qsizetype at = into.size();
    into.resize(at + text.size());
    std::transform(text.begin(), text.end(), into.begin() + at,
                   [](QChar c) { return char(c.unicode()); });
}

QByteArray ansiLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toAnsi(line) + "\r\n";
    return bytes;
}

QString fromAnsi(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
#ifndef Q_OS_WIN
    // The converter holds back a lead byte that ends the input, waiting for its trail byte;
    // a cut-off character shows as U+FFFD instead of vanishing.
    qsizetype i = 0;
    while (i < bytes.size())
        i += isAnsiLeadByte(bytes[i]) ? 2 : 1;
    if (i > bytes.size())
        return decoder().decode(bytes.first(bytes.size() - 1)) + QChar(QChar::ReplacementCharacter);
#endif
    return decoder().decode(bytes);
}

bool isAnsiLeadByte(char byte)
{
    return quint8(byte) >= 0x81 && quint8(byte) <= 0xfe;
}

QString trimSpaces(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.sliced(first, last - first).toString();
}

namespace {

// The code units that the first `count` characters of `text` take.
qsizetype unitsOf(QStringView text, qsizetype count)
{
    qsizetype units = 0;
    for (; count > 0 && units < text.size(); --count)
        units += text[units].isHighSurrogate() && units + 1 < text.size() &&
                         text[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    return units;
}

} // namespace

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype units = 0; units < text.size(); units += unitsOf(text.sliced(units), 1))
        ++count;
    return count;
}

QString leftCharacters(QStringView text, qsizetype count)
{
    return text.first(unitsOf(text, count)).toString();
}

QString midCharacters(QStringView text, qsizetype count)
{
    return text.sliced(unitsOf(text, count)).toString();
}

bool startsWithUtf8Bom(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool looksUtf8(QByteArrayView bytes)
{
    if (startsWithUtf8Bom(bytes))
        return true;
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return false;
    // Chinese in UTF-8 takes three bytes a character. GBK text can form valid two-byte UTF-8
    // sequences (the name 郑谢 does), which stand for Latin, Greek or Cyrillic letters that a
    // Chinese text does not hold; so without a sequence of three bytes or more it stays GBK.
    if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) >= 0xE0; }))
        return false;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

AnsiLineReader::AnsiLineReader(const QString &path) : m_path(path), m_bytes(readWholeFile(path)) {}

AnsiLineReader::AnsiLineReader(const QString &path, const QByteArray &bytes)
    : m_path(path), m_bytes(bytes)
{
}

void AnsiLineReader::skipLines(int count)
{
    for (int i = 0; i < count; ++i)
        readLineBytes();
}

void AnsiLineReader::skipUtf8Bom()
{
    if (m_pos == 0 && startsWithUtf8Bom(m_bytes))
        m_pos = 3;
}

QByteArray AnsiLineReader::readLineBytes()
{
    if (atEnd())
        throw LabError(ErrorKind::InputPastEnd, m_path);
    qsizetype next = 0;
    const qsizetype end = lineEndAt(m_bytes, m_pos, &next);
    QByteArray line = m_bytes.mid(m_pos, end - m_pos);
    m_pos = next;
    return line;
}

QString AnsiLineReader::readLine()
{
    if (atEnd())
        throw LabError(ErrorKind::InputPastEnd, m_path);
    qsizetype next = 0;
    const qsizetype end = lineEndAt(m_bytes, m_pos, &next);
    // Decoded where it lies, without a copy of its bytes.
    const QString line = fromAnsi(QByteArrayView(m_bytes).sliced(m_pos, end - m_pos));
    m_pos = next;
    return line;
}

} // namespace lab
