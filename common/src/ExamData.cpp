/*
 * Turns the text of exam.ini into an ExamData and writes an ExamData back as such a text. Parsing
 * starts from the built-in values, splits the bytes into lines, and has resolveKey turn a key into
 * its fixed spelling and a setter bound to one field of the data; the setter then checks the value
 * and stores it. What is wrong is collected with its line number instead of stopping the parse:
 * loadExamData throws the first fault, while examDataFaults returns the whole list. The parser and
 * the writer share pageKey, pictureKey and WeightEntries, so both spell the keys alike.
 */
#include "ExamData.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "Settings.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace lab {

namespace {

// The built-in tables are shorter than the ExamTableRows rows of the data; the rows after them
// keep the defaults of ExamPage and ExamPicture.
constexpr int BuiltInPages = 12;
constexpr int BuiltInPictures = 10;
// The sizes are stored as qint32, so a number that passes this limit can be narrowed without loss.
constexpr qint64 SizeLimit = std::numeric_limits<qint32>::max();
constexpr QLatin1StringView TitleOpen("<title>");
constexpr QLatin1StringView TitleClose("</title>");

// Titles, Kinds, TxtSizes and MhtSizes are parallel: index i of each belongs to page row i + 1.
// Row 1, for example, has kind 4, 730 bytes as text and 56034 bytes as web archive. A page added
// or moved must change at the same index in all four.
ExamData makeBuiltInExamData()
{
    // The title elements of the twelve reference pages, as the pages hold them once
    // lower-cased. The staff who prepare the reference pages set these same titles.
    static const QString Titles[BuiltInPages] = {
        QStringLiteral("<title>计算机基础知识</title>"),
        QStringLiteral("<title>中央处理器的发展</title>"),
        QStringLiteral("<title>操作系统简介</title>"),
        QStringLiteral("<title>计算机网络基础</title>"),
        QStringLiteral("<title>因特网的起源</title>"),
        QStringLiteral("<title>电子邮件的收发</title>"),
        QStringLiteral("<title>浏览器的使用</title>"),
        QStringLiteral("<title>信息安全与病毒防治</title>"),
        QStringLiteral("<title>多媒体技术</title>"),
        QStringLiteral("<title>文字处理软件</title>"),
        QStringLiteral("<title>电子表格的应用</title>"),
        QStringLiteral("<title>程序设计入门</title>"),
    };
    static constexpr qint16 Kinds[BuiltInPages] = {4, 3, 3, 1, 3, 3, 3, 1, 4, 1, 4, 4};
    static constexpr qint32 TxtSizes[BuiltInPages] = {730, 1856, 4146, 1759, 1469, 4667,
                                                      509, 2460, 2437, 2316, 1179, 1863};
    static constexpr qint32 MhtSizes[BuiltInPages] = {56034, 57129, 60419, 56869, 62525, 60570,
                                                      54192, 58160, 58015, 57921, 56339, 56532};
    // The braces fill the members of ExamPicture in their declared order, so reordering these
    // members would shift the numbers without a compile error.
    static constexpr ExamPicture Pictures[BuiltInPictures] = {
        {3, 77814, 0, 4009},     {1, 180054, 36548, 0}, {1, 180054, 19156, 0},
        {1, 830958, 33250, 0},   {3, 4214, 0, 2187},    {2, 180054, 18248, 0},
        {2, 60570, 33117, 0},    {1, 4214, 0, 2187},    {1, 830958, 33250, 0},
        {2, 1602102, 220962, 0},
    };

    ExamData data;
    for (int i = 0; i < BuiltInPages; ++i)
        data.Pages[size_t(i)] = ExamPage{Kinds[i], TxtSizes[i], MhtSizes[i], Titles[i]};
    for (int i = 0; i < BuiltInPictures; ++i)
        data.Pictures[size_t(i)] = Pictures[i];
    // Some workstations save the 830958-byte pictures at a smaller colour depth.
    data.LargeBmpSize = 830958;
    // Must differ from LargeBmpSize: checkAlternateSize compares the two after each parse, and
    // equal built-in values would make even an empty exam.ini faulty.
    data.LargeBmpAlternateSize = 554002;
    data.ExamSubjectText = QStringLiteral("计算机文化基础期末考试");
    return data;
}

// Only space and tab count as blank. A full-width space stays part of a key or value, and line
// ends never get here because the line split has taken them off.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Returns a view into the caller's text, not a copy, so that text must outlive the result. A text
// of blanks alone gives an empty view.
QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isUtf8(QByteArrayView bytes)
{
    // With the Stateless flag a sequence cut off at the end of the bytes counts as an error
    // instead of being held back for a later call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a proxy, and the conversion runs when it is assigned to a QString. Without
    // this variable hasError() would be asked before a single byte was decoded.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// A whole number of 0 to `limit` written in ASCII digits alone.
std::optional<qint64> wholeNumber(QStringView value, qint64 limit)
{
    // Without this test the loop would not run and an empty value would count as 0.
    if (value.isEmpty())
        return std::nullopt;
    qint64 number = 0;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The limit is tested after each digit, so a long row of digits is refused before the
        // qint64 can overflow: with SizeLimit, 2147483648 fails at its tenth digit. Leading zeros
        // are accepted (007 is 7); a sign or an inner space is not.
        number = number * 10 + (c.unicode() - '0');
        if (number > limit)
            return std::nullopt;
    }
    return number;
}

// Sets one field from its value; returns what is wrong with the value, empty when it was set.
using Apply = std::function<QString(QStringView value)>;

// The setter holds a reference to the field, so it must not outlive the ExamData it was made for.
// A refused value leaves the field as it was.
Apply sizeField(qint32 &field)
{
    return [&field](QStringView value) {
        const std::optional<qint64> n = wholeNumber(value, SizeLimit);
        if (!n)
            return QStringLiteral("a size is a whole number of bytes from 0 to %1").arg(SizeLimit);
        field = qint32(*n);
        return QString();
    };
}

// `highest` has to fit a qint16, since the number is narrowed to one; the callers pass 4 and 3.
// `allowed` is the whole fault text, returned for an empty value too.
Apply codeField(qint16 &field, int highest, QString allowed)
{
    return [&field, highest, allowed = std::move(allowed)](QStringView value) {
        const std::optional<qint64> n = wholeNumber(value, highest);
        if (!n)
            return allowed;
        field = qint16(*n);
        return QString();
    };
}

Apply titleField(QString &field)
{
    return [&field](QStringView value) {
        // The grader cuts the title from the first "<title>" of a line to the first "</title>"
        // of that line, so only such an element, or no title at all, can ever match.
        const bool element =
            value.startsWith(TitleOpen, Qt::CaseInsensitive) &&
            value.size() >= TitleOpen.size() + TitleClose.size() &&
            value.indexOf(TitleClose, 0, Qt::CaseInsensitive) == value.size() - TitleClose.size();
        // The size test above is needed for a value such as "<title>" alone: indexOf gives -1, and
        // 7 - 8 is -1 as well, so the last comparison would hold. For "<title>a</title>" the
        // closing tag is found at 8, which is 16 - 8; with one more character behind it, 17 - 8 is
        // 9 and the value is refused.
        if (!value.isEmpty() && !element)
            return QStringLiteral("a title is empty or one title element from <title> through "
                                  "the first </title>, as the reference page holds it on one "
                                  "line");
        // Stored in the letter case it was typed in; the tags were compared without regard to
        // case.
        field = value.toString();
        return QString();
    };
}

Apply subjectField(QString &field)
{
    return [&field](QStringView value) {
        // An empty subject gets its own message here, as it would pass the round trip below
        // unchanged.
        if (value.isEmpty())
            return QStringLiteral("the subject text is not empty");
        // The mail client sends the subject in the ANSI code page; a character it cannot
        // write there never arrives as such.
        if (fromAnsi(toAnsi(value)) != value)
            return QStringLiteral("the subject text is sent in gb2312 (GBK): it holds a "
                                  "character that has no GBK code");
        field = value.toString();
        return QString();
    };
}

// At most this many characters: the name stands in the page header of every printed page.
constexpr qsizetype ExamNameLimit = 60;

// An empty name is accepted and makes examTitle fall back to the subject text. The length is
// counted in UTF-16 code units, of which a text has at least as many as characters, so a name
// accepted here is never shortened by examTitle.
Apply nameField(QString &field)
{
    return [&field](QStringView value) {
        if (value.size() > ExamNameLimit)
            return QStringLiteral("the exam name is at most %1 characters").arg(ExamNameLimit);
        // Tabs at the ends were trimmed before, but one inside the name is a control character and
        // is refused.
        for (const QChar c : value) {
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("the exam name holds a control character");
        }
        field = value.toString();
        return QString();
    };
}

// A weight: a decimal number from 0 to MaxWeight in ASCII digits, at most six after the point.
Apply weightField(double &field)
{
    return [&field](QStringView value) {
        const QString fault = QStringLiteral("a weight is a number from 0 to %1 such as 2 or 0.5")
                                  .arg(ScoreWeights::MaxWeight);
        // The split is at the first point, so a second one lands in the fraction, where
        // wholeNumber refuses it. "0.5" gives 0 and 5; ".5" fails on its empty whole part and "2."
        // on its empty fraction.
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        const QStringView whole = point < 0 ? value : value.first(point);
        const QStringView fraction = point < 0 ? QStringView() : value.sliced(point + 1);
        if (!wholeNumber(whole, qint64(ScoreWeights::MaxWeight)) ||
            (point >= 0 &&
             (fraction.isEmpty() || fraction.size() > 6 || !wholeNumber(fraction, 999999))))
            return fault;
        const double number = value.toString().toDouble();
        // The whole part alone can sit exactly at the limit: with a limit of 1000, "1000.5" passes
        // the test above and is refused here.
        if (number > ScoreWeights::MaxWeight)
            return fault;
        field = number;
        return QString();
    };
}

// Shown after "unknown entry", as a list of what resolveKey accepts. A new key has to be added
// here by hand, and in examDataFileText as well.
constexpr QLatin1StringView PageFieldsText(
    "entries: PageN.SaveKind, PageN.TxtSize, PageN.MhtSize, PageN.Title, PictureN.FormatCode, "
    "PictureN.BmpSize, PictureN.JpgSize, PictureN.GifSize with N from 1 to 20, LargeBmpSize, "
    "LargeBmpAlternateSize, ExamSubjectText, ExamName, Total.TrueFalseItem, Total.ChoiceItem, "
    "Total.TypingCharacter, Total.TypingMax, Total.IE1, Total.IE2, Total.OE1, "
    "Total.MailSubject, Total.MailContent");

// The row number of "page3.txtsize" after its prefix: 1 to 20, no leading zero; 0 otherwise.
int rowNumber(QStringView digits)
{
    // Refusing a leading zero leaves one spelling for each row, so "page03" is not a second name
    // for row 3; it also refuses row 0.
    if (digits.startsWith(QLatin1Char('0')))
        return 0;
    const std::optional<qint64> n = wholeNumber(digits, ExamTableRows);
    // Empty digits, other characters and numbers above ExamTableRows all give 0, which rowEntry
    // reports as a bad row.
    return n ? int(*n) : 0;
}

// Comes in three forms: a known key has `key` and `apply`; a refused one has only `fault`; a
// wholly empty one means that the field name after the row is unknown. Callers test `apply` to
// tell a known key from the others.
struct Resolved
{
    QString key; // as exam.ini spells it
    Apply apply;
    QString fault; // why the key is refused; empty when it is known
};

// `field` must already be in lower case. The key returned is built by pageKey, not taken from the
// file, so "PAGE3.title" and "Page3.Title" count as the same entry when repeats are looked for.
Resolved resolvePageKey(int row, QStringView field, ExamPage &page)
{
    if (field == QLatin1String("savekind"))
        return {pageKey(row, "SaveKind"),
                codeField(page.SaveKind, 4,
                          QStringLiteral("a save kind is 0 (row unused), 1 complete page, 2 web "
                                         "archive, 3 page file alone or 4 plain text")),
                {}};
    if (field == QLatin1String("txtsize"))
        return {pageKey(row, "TxtSize"), sizeField(page.TxtSize), {}};
    if (field == QLatin1String("mhtsize"))
        return {pageKey(row, "MhtSize"), sizeField(page.MhtSize), {}};
    if (field == QLatin1String("title"))
        return {pageKey(row, "Title"), titleField(page.PageTitle), {}};
    // The empty result makes rowEntry return nullopt, and resolveKey then ends at its "unknown
    // entry" message.
    return {};
}

// Works as resolvePageKey does, for a row of the picture table.
Resolved resolvePictureKey(int row, QStringView field, ExamPicture &picture)
{
    if (field == QLatin1String("formatcode"))
        return {pictureKey(row, "FormatCode"),
                codeField(picture.FormatCode, 3,
                          QStringLiteral("a format code is 0 (row unused), 1, 2 or 3")),
                {}};
    if (field == QLatin1String("bmpsize"))
        return {pictureKey(row, "BmpSize"), sizeField(picture.BmpSize), {}};
    if (field == QLatin1String("jpgsize"))
        return {pictureKey(row, "JpgSize"), sizeField(picture.JpgSize), {}};
    if (field == QLatin1String("gifsize"))
        return {pictureKey(row, "GifSize"), sizeField(picture.GifSize), {}};
    return {};
}

// A row entry "<prefix><row>.<field>"; `lower` is the key in lower case.
template <typename Row, typename Resolve>
std::optional<Resolved> rowEntry(const QString &lower, QLatin1StringView prefix,
                                 std::array<Row, ExamTableRows> &rows, const Resolve &resolve)
{
    if (!lower.startsWith(prefix))
        return std::nullopt;
    // The prefixes hold no point, so the first one found lies at or after the end of the prefix
    // and the length taken below is never negative. For "page3.txtsize" the prefix is 4 long and
    // the point at 5: the digits are "3", the field is "txtsize" and the row is rows[2].
    const qsizetype dot = lower.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QStringView digits = QStringView(lower).sliced(prefix.size(), dot - prefix.size());
    const int row = rowNumber(digits);
    // A bad row number is a final answer, unlike nullopt, which lets resolveKey try further:
    // "page21.title" is told about the row range, not that the entry is unknown.
    if (row == 0)
        return Resolved{{}, {}, QStringLiteral("the row number is 1 to 20")};
    Resolved resolved = resolve(row, QStringView(lower).sliced(dot + 1), rows[size_t(row - 1)]);
    if (!resolved.apply)
        return std::nullopt;
    return resolved;
}

// Letter case in keys does not matter: staff type them by hand.
Resolved resolveKey(const QString &key, ExamData &data)
{
    // All comparisons below are with lower-case names, while the results carry the fixed spelling
    // that messages and the repeat check use.
    const QString lower = key.toLower();
    if (auto page = rowEntry(lower, QLatin1StringView("page"), data.Pages, resolvePageKey))
        return *page;
    if (auto picture =
            rowEntry(lower, QLatin1StringView("picture"), data.Pictures, resolvePictureKey))
        return *picture;
    if (lower == QLatin1String("largebmpsize"))
        return {QStringLiteral("LargeBmpSize"), sizeField(data.LargeBmpSize), {}};
    if (lower == QLatin1String("largebmpalternatesize"))
        return {QStringLiteral("LargeBmpAlternateSize"), sizeField(data.LargeBmpAlternateSize), {}};
    if (lower == QLatin1String("examsubjecttext"))
        return {QStringLiteral("ExamSubjectText"), subjectField(data.ExamSubjectText), {}};
    if (lower == QLatin1String("examname"))
        return {QStringLiteral("ExamName"), nameField(data.ExamName), {}};
    // The member pointer in the table picks the weight to set, so a weight added to WeightEntries
    // is accepted here without another branch.
    for (const WeightEntry &entry : WeightEntries) {
        if (lower == QLatin1StringView(entry.key).toString().toLower())
            return {QLatin1StringView(entry.key).toString(),
                    weightField(data.Weights.*entry.field),
                    {}};
    }
    // Refused with a message of its own, so that someone who puts this setting into exam.ini
    // learns which file it belongs to.
    if (lower == QLatin1String("exammaildomain"))
        return {{}, {}, QStringLiteral("the exam mail domain is a setting of check.ini")};
    return {{}, {}, QStringLiteral("unknown entry; ") + PageFieldsText};
}

// Meant for one parse: m_lines and m_faults are not cleared, so a second run would report its
// entries as repeats. The path and the data are held by reference and must outlive the parser.
class ExamDataParser
{
public:
    ExamDataParser(const QString &path, ExamData &data) : m_path(path), m_data(data) {}

    void parse(QByteArrayView bytes)
    {
        // The mark is taken off before the lines are split; left in, it would become part of the
        // first line and spoil its key or comment sign.
        const bool bom = startsWithUtf8Bom(bytes);
        if (bom)
            bytes = bytes.sliced(3);
        // One encoding for the whole file, by the rule of every setting file (looksUtf8).
        const bool utf8 = bom || looksUtf8(bytes);
        m_line = 0;
        // `next` is always past the line end, so the loop moves on even over empty lines. For
        // "a\r\nb" the first line ends at 1 and the next starts at 3; a last line without a line
        // end sets `next` beyond the size, which ends the loop.
        for (qsizetype pos = 0, next = 0; pos < bytes.size(); pos = next) {
            const QByteArrayView line = bytes.sliced(pos, lineEndAt(bytes, pos, &next) - pos);
            ++m_line;
            // Without a byte-order mark, looksUtf8 has already checked the bytes as a whole, so
            // this can fail only in a file that has the mark; hence the wording. Splitting at line
            // ends cannot cut a character, because its bytes in UTF-8 are all 0x80 or above.
            if (utf8 && !isUtf8(line)) {
                fault(QStringLiteral("not UTF-8 text, though the file begins with the UTF-8 "
                                     "byte-order mark"));
                continue;
            }
            const QString text = utf8 ? QString::fromUtf8(line) : fromAnsi(line);
            // Tested for ANSI text alone: there U+FFFD is a sign of failed decoding, such as a
            // lead byte cut off at the end of the line, while UTF-8 text may really contain that
            // character.
            if (!utf8 && text.contains(QChar(QChar::ReplacementCharacter))) {
                fault(QStringLiteral("neither UTF-8 nor GBK text"));
                continue;
            }
            // The trimmed view points into `text`, which lives for this turn of the loop; the
            // setters copy what they keep.
            entry(trimBlanks(text));
        }
        // Has to wait for the last line, since the two sizes may come in either order and one of
        // them may stay at its built-in value.
        checkAlternateSize();
    }

    QList<LabError> faults() const { return m_faults; }

private:
    // Takes the line from m_line, so a caller that reports about an earlier line must set m_line
    // first, as checkAlternateSize does.
    void fault(const QString &what)
    {
        m_faults.append(LabError(ErrorKind::InvalidArgument,
                                 QStringLiteral("%1, line %2").arg(m_path).arg(m_line), what)
                            .at(m_path, int(m_line)));
    }

    void entry(QStringView line)
    {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            return;
        // The first "=" divides the line; later ones belong to the value, so "ExamName=A=B" sets
        // the name "A=B".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            fault(QStringLiteral("\"%1\" is no entry Key=value and no comment (a line beginning "
                                 "with ; or #)")
                      .arg(line));
            return;
        }
        const QString key = trimBlanks(line.first(equals)).toString();
        const QStringView value = trimBlanks(line.sliced(equals + 1));
        // Resolving only binds a setter to a field of m_data; nothing changes until apply is
        // called, so a repeated entry can still be turned away below.
        const Resolved resolved = resolveKey(key, m_data);
        if (!resolved.apply) {
            fault(QStringLiteral("\"%1\": %2").arg(key, resolved.fault));
            return;
        }
        // Lines are counted from 1, so the 0 that value() gives for a missing key means that the
        // entry has not been given yet.
        if (const int first = m_lines.value(resolved.key); first != 0) {
            fault(QStringLiteral("%1 is given a second time (first on line %2)")
                      .arg(resolved.key)
                      .arg(first));
            return;
        }
        // Noted before the value is checked: an entry whose first value is refused still counts as
        // given, and a second one is reported as a repeat instead of replacing it.
        m_lines.insert(resolved.key, m_line);
        if (const QString wrong = resolved.apply(value); !wrong.isEmpty())
            fault(QStringLiteral("%1=%2: %3").arg(resolved.key, value.toString(), wrong));
    }

    // The alternative size is a second accepted size of the large picture; equal to its own
    // size it would count that size twice.
    void checkAlternateSize()
    {
        // 0 stands for no alternative size, so two zeros are no fault.
        if (m_data.LargeBmpAlternateSize == 0 ||
            m_data.LargeBmpAlternateSize != m_data.LargeBmpSize)
            return;
        m_line = std::max(m_lines.value(QStringLiteral("LargeBmpSize")),
                          m_lines.value(QStringLiteral("LargeBmpAlternateSize")));
        fault(QStringLiteral("LargeBmpAlternateSize equals LargeBmpSize (%1): give the size of "
                             "the picture saved at the smaller colour depth, or 0 for none")
                  .arg(m_data.LargeBmpSize));
    }

    const QString &m_path;
    ExamData &m_data;
    int m_line = 0;
    QHash<QString, int> m_lines; // the line of each entry given
    QList<LabError> m_faults;
};

// exam.ini in any letter case, as every setting file.
QString examDataPath(const QString &appFolder)
{
    return findSettingFile(joinPath(appFolder, QString::fromLatin1(ExamDataFile)));
}

} // namespace

// Pairs each key with its member for both reading and writing; the order here is the order in
// which examDataFileText writes the weights.
const WeightEntry WeightEntries[9] = {
    {"Total.TrueFalseItem", &ScoreWeights::TrueFalseItem},
    {"Total.ChoiceItem", &ScoreWeights::ChoiceItem},
    {"Total.TypingCharacter", &ScoreWeights::TypingCharacter},
    {"Total.TypingMax", &ScoreWeights::TypingMax},
    {"Total.IE1", &ScoreWeights::IE1},
    {"Total.IE2", &ScoreWeights::IE2},
    {"Total.OE1", &ScoreWeights::OE1},
    {"Total.MailSubject", &ScoreWeights::MailSubject},
    {"Total.MailContent", &ScoreWeights::MailContent},
};

// A count of 0, a negative one or NaN scores 0. A TypingMax of 0 means no limit: 100 characters at
// 0.5 give 50, which a limit of 20 cuts to 20.
double ScoreWeights::typingScore(double count) const
{
    // A product beyond the double range (a count near the largest double) is the limit or the
    // largest double, never infinity.
    double score = count > 0 ? count * TypingCharacter : 0;
    if (!std::isfinite(score))
        score = std::numeric_limits<double>::max();
    return TypingMax > 0 ? std::min(score, TypingMax) : score;
}

QString ExamData::examTitle() const
{
    const QString &title = ExamName.isEmpty() ? ExamSubjectText : ExamName;
    // Counted and cut in whole code points, so a character of two UTF-16 units is never split.
    const QList<uint> characters = title.toUcs4();
    if (characters.size() <= ExamNameLimit)
        return title;
    // One place is kept for the ellipsis: a text of 70 characters becomes its first 59 and U+2026,
    // 60 in all. This matters for the subject text, whose length subjectField does not limit.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()),
                             ExamNameLimit - 1) +
           QChar(0x2026);
}

// The 'g' format drops trailing zeros, so 2.0 is written as 2, and twelve significant digits stop
// before the binary rounding of a double shows: 0.1 stays 0.1.
QString weightText(double value)
{
    return QString::number(value, 'g', 12);
}

// Built at the first call and kept until the program ends, so the reference stays valid; callers
// that want to change values take a copy.
const ExamData &builtInExamData()
{
    static const ExamData data = makeBuiltInExamData();
    return data;
}

// Row 3 and "TxtSize" give "Page3.TxtSize". `row` counts from 1, while the arrays count from 0.
QString pageKey(int row, const char *field)
{
    return QStringLiteral("Page%1.%2").arg(row).arg(QLatin1StringView(field));
}

QString pictureKey(int row, const char *field)
{
    return QStringLiteral("Picture%1.%2").arg(row).arg(QLatin1StringView(field));
}

// Whatever `data` held before is replaced by the built-in values. Valid entries are applied even
// when others are faulty, so the caller must look at the list before it uses `data`.
QList<LabError> parseExamData(const QByteArray &bytes, const QString &path, ExamData &data)
{
    data = builtInExamData();
    ExamDataParser parser(path, data);
    parser.parse(bytes);
    return parser.faults();
}

ExamData loadExamData(const QString &appFolder)
{
    ExamData data = builtInExamData();
    // No file is no error: the built-in data then applies as a whole.
    const QString path = examDataPath(appFolder);
    if (!fileExists(path))
        return data;
    const QList<LabError> faults = parseExamData(readWholeFile(path), path, data);
    // A single fault rejects the whole file, so no caller gets data that is partly from the file
    // and partly built-in because an entry was refused.
    if (!faults.isEmpty())
        throw faults.first();
    return data;
}

// The parsed data is thrown away; what counts is the full list, so that the faults of a file can
// be put right in one go. An absent file has none.
QList<LabError> examDataFaults(const QString &appFolder)
{
    const QString path = examDataPath(appFolder);
    if (!fileExists(path))
        return {};
    ExamData data;
    return parseExamData(readWholeFile(path), path, data);
}

// Builds a mail header line with a base64 encoded word: "AB" gives "Subject: =?gb2312?B?QUI=?=".
// The base64 is taken over the ANSI bytes, not over UTF-8.
QString examSubjectLine(const QString &text)
{
    return QStringLiteral("Subject: =?gb2312?B?") + QString::fromLatin1(toAnsi(text).toBase64()) +
           QStringLiteral("?=");
}

// The explanations start with ";", so the parser skips them when the text is read again. Line ends
// are bare line feeds, which lineEndAt accepts.
QByteArray examDataFileText(const ExamData &data)
{
    QString text = QStringLiteral(
        "; exam.ini: 本场考试的试题数据 / the data of this exam's paper\n"
        "; check 与 mailmark 从其所在文件夹读取本文件。缺少的条目取内置值（即本文件所列之值）。\n"
        "; check and mailmark read this file from their folder. An entry left out keeps its\n"
        "; built-in value, which is the value written here.\n"
        "; 每行一个条目 \"名称=值\"，等号两边可有空格；以 ; 或 # 开头的行是注释。UTF-8 或 GBK。\n"
        "; One entry \"Key=value\" a line, spaces allowed around \"=\"; lines beginning with ;\n"
        "; or # are comments. UTF-8 or GBK.\n"
        "; check --measure-reference 文件夹 可量出参考网页与图片的大小和标题。\n"
        "; check --measure-reference DIR measures the sizes and titles of the reference pages\n"
        "; and pictures.\n"
        ";\n"
        "; 网页题（IE1），第 N 行由 answer.tmp 第 5 行的网页题号选出（1 到 20）：\n"
        "; Page questions (IE1); line 5 of answer.tmp selects row N (1 to 20):\n"
        ";   PageN.SaveKind  要求的保存方式 / the save form asked for:\n"
        ";                   0 未用 row unused, 1 完整网页 complete page (vexa.htm + vexa.files),\n"
        ";                   2 Web 档案 web archive (vexa.mht), 3 仅 HTML page file alone\n"
        ";                   (vexa.htm or vexa.html), 4 文本文件 plain text (vexa.txt)\n"
        ";   PageN.TxtSize   参考网页另存为文本时的字节数（允许相差 100）\n"
        ";                   bytes of the reference page saved as text (within 100)\n"
        ";   PageN.MhtSize   参考网页另存为 Web 档案时的字节数（允许相差 100）\n"
        ";                   bytes of the reference page saved as web archive (within 100)\n"
        ";   PageN.Title     参考网页的标题元素，从 <title> 到 </title>，须在同一行；大小写不计\n"
        ";                   the title element of the reference page, <title> through </title>,\n"
        ";                   on one line; letter case does not matter; empty: no title\n"
        ";\n"
        "; 图片题（IE2），第 N 行由 answer.tmp 第 6 行的图片题号选出（1 到 20）：\n"
        "; Picture questions (IE2); line 6 of answer.tmp selects row N (1 to 20):\n"
        ";   PictureN.FormatCode  格式代码 0 到 3，仅作记录 / format code 0 to 3, not graded\n"
        ";   PictureN.BmpSize     参考图片存为 .bmp 的字节数 / bytes of picture.bmp\n"
        ";   PictureN.JpgSize     参考图片存为 .jpg 的字节数 / bytes of picture.jpg\n"
        ";   PictureN.GifSize     参考图片存为 .gif 的字节数 / bytes of picture.gif\n"
        ";                        大小须完全相同；0 只与 0 字节的文件相符\n"
        ";                        sizes match exactly; 0 matches only a file of 0 bytes\n"
        ";   LargeBmpSize           BmpSize 为此值的行另接受一种 .bmp 大小\n"
        ";                          the rows whose BmpSize is this accept one more .bmp size:\n"
        ";   LargeBmpAlternateSize  即该图片以较低颜色深度保存时的字节数；0 表示不接受\n"
        ";                          that of the picture saved at a lower colour depth; 0 none\n"
        ";\n"
        "; 邮件题（mailmark）/ The mail (mailmark):\n"
        ";   ExamSubjectText  考生邮件须用的主题。满分的主题行是它的 gb2312 base64 编码字\n"
        ";                    the subject the examinees' mails must carry; the subject line that\n"
        ";                    scores is its gb2312 base64 encoded word:\n");
    // The sample line is computed from the subject in `data`, so the explanation agrees with the
    // ExamSubjectText entry written further down.
    text += QStringLiteral(";                    ") + examSubjectLine(data.ExamSubjectText) +
            QStringLiteral("\n;   考试邮件域名仍在 check.ini 的 ExamMailDomain。\n"
                           ";   The exam mail domain stays ExamMailDomain in check.ini.\n");
    // Writes the unused rows too, so whoever edits the file finds the key of each row ready to
    // fill in.
    for (int row = 1; row <= ExamTableRows; ++row) {
        const ExamPage &page = data.Pages[size_t(row - 1)];
        text += QStringLiteral("\n; 网页题 %1 / page row %1\n").arg(row);
        text += pageKey(row, "SaveKind") + QLatin1Char('=') + QString::number(page.SaveKind) +
                QLatin1Char('\n');
        text += pageKey(row, "TxtSize") + QLatin1Char('=') + QString::number(page.TxtSize) +
                QLatin1Char('\n');
        text += pageKey(row, "MhtSize") + QLatin1Char('=') + QString::number(page.MhtSize) +
                QLatin1Char('\n');
        text += pageKey(row, "Title") + QLatin1Char('=') + page.PageTitle + QLatin1Char('\n');
    }
    for (int row = 1; row <= ExamTableRows; ++row) {
        const ExamPicture &picture = data.Pictures[size_t(row - 1)];
        text += QStringLiteral("\n; 图片题 %1 / picture row %1\n").arg(row);
        // FormatCode is widened to qint32 here so that one loop can write the four fields.
        const std::pair<const char *, qint32> fields[] = {{"FormatCode", picture.FormatCode},
                                                          {"BmpSize", picture.BmpSize},
                                                          {"JpgSize", picture.JpgSize},
                                                          {"GifSize", picture.GifSize}};
        for (const auto &[field, value] : fields)
            text += pictureKey(row, field) + QLatin1Char('=') + QString::number(value) +
                    QLatin1Char('\n');
    }
    text += QStringLiteral("\n; 大图片的另一种大小 / the large picture's other size\n");
    text += QStringLiteral("LargeBmpSize=%1\n").arg(data.LargeBmpSize);
    text += QStringLiteral("LargeBmpAlternateSize=%1\n").arg(data.LargeBmpAlternateSize);
    text += QStringLiteral("\n; 邮件主题 / the mail subject\n");
    text += QStringLiteral("ExamSubjectText=") + data.ExamSubjectText + QLatin1Char('\n');
    text += QStringLiteral(
        "\n; 考试名称，印在 check.xlsx 与 oe2.xlsx 每页的页眉；空：用邮件主题\n"
        "; the exam's name in the page header of check.xlsx and oe2.xlsx; empty: the subject\n");
    text += QStringLiteral("ExamName=") + data.ExamName + QLatin1Char('\n');
    text += QStringLiteral(
        "\n; 总分（check.xlsx 的「总分」列）：每项的分数，0 到 1000 的数，如 2 或 0.5\n"
        "; the total score (column 总分 of check.xlsx): the points of each, 0 to 1000, e.g. 2 or "
        "0.5\n"
        ";   Total.TrueFalseItem    每道答对的判断题 / each right true/false item\n"
        ";   Total.ChoiceItem       每道答对的选择题 / each right choice item\n"
        ";   Total.TypingCharacter  每个正确字（正确字数） / each right typed character\n"
        ";   Total.TypingMax        打字分的上限，0 为不设上限 / the most the typing gives, 0 "
        "none\n"
        ";   Total.IE1              网页题每分 / each point of the saved page (IE1, 0 to 6)\n"
        ";   Total.IE2              图片题每分 / each point of the saved picture (IE2, 0 to 6)\n"
        ";   Total.OE1              邮件设置每分 / each point of the mail settings (OE1, 0 to 6)\n"
        ";   Total.MailSubject      邮件主题每分（oe2.xls，0 或 2） / each mail subject point\n"
        ";   Total.MailContent      邮件内容每分（oe2.xls，0 或 2） / each mail content point\n"
        "; 内置值合计 100 分：判断 20、选择 20、打字 20、网页 12、图片 12、邮件设置 12、邮件 4\n"
        "; the built-in values make 100: 20 + 20 + 20 + 12 + 12 + 12, and 4 for the mail\n");
    for (const WeightEntry &entry : WeightEntries)
        text += QLatin1StringView(entry.key) + QLatin1Char('=') +
                weightText(data.Weights.*entry.field) + QLatin1Char('\n');
    // Written without a byte-order mark. The Chinese in the explanations has three-byte sequences,
    // by which looksUtf8 recognises the file even when its values are plain ASCII.
    return text.toUtf8();
}

} // namespace lab
