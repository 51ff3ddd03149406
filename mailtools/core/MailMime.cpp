// GMime's headers come first: GLib names members "signals", which Qt's headers define away.
#include <gmime/gmime.h>

#include "MailMime.h"

#include "AnsiText.h"
#include "LabError.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

namespace lab::mail {

namespace {

// How much of a mail is read first, and how much of a text that tells its beginning.
constexpr qsizetype ReadAheadBytes = 4 * 1024;
constexpr qsizetype TextStartChars = 64;
// Of a part's text, the characters kept, enough for TextStartChars after a byte-order mark;
// and the bytes kept for reading it in the ANSI code page, enough for as many characters.
constexpr qsizetype KeptChars = 2 * TextStartChars;
constexpr qsizetype HeadBytes = 4 * KeptChars;

void ensureGMime()
{
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(ready);
}

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree
{
    void operator()(gpointer data) const { g_free(data); }
};
using GText = std::unique_ptr<char, GFree>;

// Of a Subject field, the bytes read: a mail reader shows no more, and a field of this size
// (some 70,000 encoded words) is no subject anyone typed; the room taken stays bounded.
constexpr qsizetype MaxSubjectBytes = 4 * 1024 * 1024;
constexpr qsizetype MaxLineBytes = MaxSubjectBytes + 64;

// The raw value of the header's last Subject field: what follows its colon, with the lines
// it is folded over. The header ends at the first empty line; a line beginning with a space or
// a tab continues the field before it. Unfolding and decoding are left to GMime. Of a file,
// the header is read in pieces, so that only the line being read and the field are held.
std::optional<QByteArray> lastSubjectValue(const MailInput &mail)
{
    std::optional<QByteArray> value;
    bool inSubject = false;
    // Takes one line with its line feed (none for the last line); false at the header's end.
    const auto takeLine = [&](QByteArrayView line) {
        const QByteArrayView text = line.endsWith("\r\n") ? line.chopped(2)
                                    : line.endsWith('\n') ? line.chopped(1)
                                                          : line;
        if (text.isEmpty())
            return false;
        if (text.front() == ' ' || text.front() == '\t') {
            if (inSubject)
                *value += line.first(std::min(line.size(), MaxSubjectBytes - value->size()));
            return true;
        }
        const qsizetype colon = text.indexOf(':');
        inSubject =
            colon >= 0 && text.first(colon).trimmed().compare("Subject", Qt::CaseInsensitive) == 0;
        if (inSubject)
            value = line.sliced(colon + 1)
                        .first(std::min(line.size() - colon - 1, MaxSubjectBytes))
                        .toByteArray();
        return true;
    };
    if (mail.fd() < 0) {
        const QByteArrayView bytes = mail.bytes();
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', at);
            end = end < 0 ? bytes.size() : end + 1;
            if (!takeLine(bytes.sliced(at, end - at)))
                return value;
            at = end;
        }
        return value;
    }
    QByteArray line; // begun in a piece before
    std::array<char, ReadAheadBytes> piece;
    for (qint64 offset = 0;;) {
        const qsizetype got = mail.readAt(offset, piece.data(), qsizetype(piece.size()));
        if (got == 0)
            break;
        offset += got;
        const QByteArrayView bytes(piece.data(), got);
        for (qsizetype at = 0; at < got;) {
            const qsizetype feed = bytes.indexOf('\n', at);
            if (feed < 0) {
                // Of a line longer than a Subject field is read, its first bytes do.
                line += bytes.sliced(at).first(
                    std::clamp<qsizetype>(MaxLineBytes - line.size(), 0, got - at));
                break;
            }
            const QByteArrayView rest = bytes.sliced(at, feed + 1 - at);
            if (!line.isEmpty())
                line += line.size() < MaxLineBytes
                            ? rest.first(std::min(rest.size(), MaxLineBytes - line.size()))
                            : QByteArrayView();
            if (!line.isEmpty() && !line.endsWith('\n'))
                line += '\n'; // the end of a line cut short
            const bool more = line.isEmpty() ? takeLine(rest) : takeLine(line);
            if (!more)
                return value;
            line.clear();
            at = feed + 1;
        }
    }
    if (!line.isEmpty())
        takeLine(line);
    return value;
}

bool isAttachment(GMimeObject *object)
{
    return GMIME_IS_PART(object) && g_mime_part_is_attachment(GMIME_PART(object));
}

// The first part in reading order that is a text part of that subtype (any, when null) and
// no attachment. A forwarded message is an attachment of its own: its parts are not entered.
GMimePart *firstTextPart(GMimeObject *object, const char *subtype)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            if (GMimePart *found = firstTextPart(g_mime_multipart_get_part(multipart, i), subtype))
                return found;
        }
        return nullptr;
    }
    if (!GMIME_IS_PART(object) || isAttachment(object))
        return nullptr;
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const bool text = type ? g_mime_content_type_is_type(type, "text", subtype ? subtype : "*")
                           : true; // a part without a type is text/plain
    return text ? GMIME_PART(object) : nullptr;
}

// The converter for a charset name. Opening one costs more than reading a short text, and
// the mails of one run mostly name the same charset, so the last one is kept.
QStringDecoder &decoderFor(const char *charset)
{
    thread_local QByteArray lastName;
    thread_local QStringDecoder last;
    if (!last.isValid() || lastName != charset) {
        lastName = charset;
        last = QStringDecoder(charset);
    }
    last.resetState();
    return last;
}

// The charset a text part names, for textStart: null when it names none or one no converter
// is known for.
QStringDecoder *namedDecoder(const char *charset)
{
    QStringDecoder *named = charset && *charset ? &decoderFor(charset) : nullptr;
    return named && named->isValid() ? named : nullptr;
}

// The text of a part whose content, its transfer encoding undone, `read` gives piece by piece
// (an empty piece at its end): in its charset (Qt's converters by name are ICU's, so every
// charset ICU knows is read), else as UTF-8 when all of it is valid UTF-8, else in the ANSI
// code page. Of the text of the first pieces, at least KeptChars characters are kept (all of
// a shorter text), a byte-order mark before them left out.
template <typename Read> QString textOfPieces(const char *charset, Read read)
{
    QStringDecoder *named = namedDecoder(charset);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QStringDecoder &decoder = named ? *named : utf8;
    QString text;
    QByteArray head; // the first bytes, for the ANSI reading
    for (;;) {
        const QByteArrayView bytes = read();
        if (bytes.isEmpty())
            break;
        if (!named && head.size() < HeadBytes)
            head += bytes.first(std::min<qsizetype>(bytes.size(), HeadBytes - head.size()));
        if (text.size() <= KeptChars)
            text += decoder.decode(bytes);
        else if (named)
            break; // the rest changes nothing of the beginning
        else
            decoder.decode(bytes); // only whether all of it is UTF-8 is still open
    }
    if (!named && utf8.hasError())
        text = fromAnsi(head);
    // A byte-order mark is no character of the text.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}

// The beginning of the part's text (textOfPieces), read in pieces from its content.
QString textStart(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    GMimeStream *source = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!source || g_mime_stream_reset(source) == -1)
        return {};
    const GRef<GMimeStream> decoded(g_mime_stream_filter_new(source));
    const GRef<GMimeFilter> undo(
        g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(content), FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), undo.get());
    std::array<char, ReadAheadBytes> piece;
    return textOfPieces(
        g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset"), [&] {
            const ssize_t got = g_mime_stream_read(decoded.get(), piece.data(), piece.size());
            return QByteArrayView(piece.data(), got > 0 ? qsizetype(got) : 0);
        });
}

// The structure of a mail held in memory, read in one pass without building GMime's objects
// (which cost far more than reading the lines): the header fields a part's reading depends on,
// the parts of each multipart, and where each part's content lies. It reads only what it is
// sure GMime reads the same way and gives up (none) on anything else: a header line without
// a name, a field of these three written twice, a line that begins like a boundary but is
// none, a multipart without a boundary, a digest, a message inside, a bare CR, more than
// QuickParts parts or QuickDepth levels. The caller then reads the mail with GMime.
constexpr int QuickDepth = 8;
bool g_parserOnly = false;
constexpr int QuickParts = 64;

struct QuickPart
{
    QByteArray type;    // "text/plain", lower case
    QByteArray charset; // empty when none is named
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    bool attachment = false;
    QByteArrayView content;
};

class QuickReader
{
public:
    // The mail's line ends are those of its first line, CR LF or LF: a structure line ended
    // otherwise is beyond this reader (GMime cuts such parts by rules of its own).
    QuickReader(QByteArrayView mail, const QList<qsizetype> &dashLines)
        : m_mail(mail), m_dashLines(dashLines)
    {
        const qsizetype feed = mail.indexOf('\n');
        m_crlf = feed > 0 && mail[feed - 1] == '\r';
    }

    // The leaf parts in reading order; false when the mail is beyond this reader.
    bool read() { return entity(0, m_mail.size(), 0, true); }
    const QList<QuickPart> &parts() const { return m_parts; }

private:
    // The line that starts at `pos` (before `end`): its text without the line end, and where
    // the next line starts. A CR that ends no LF line is beyond this reader.
    bool line(qsizetype pos, qsizetype end, QByteArrayView *text, qsizetype *next) const
    {
        const qsizetype feed = m_mail.sliced(pos, end - pos).indexOf('\n');
        qsizetype stop = feed < 0 ? end : pos + feed;
        *next = feed < 0 ? end : stop + 1;
        const bool cr = stop > pos && m_mail[stop - 1] == '\r';
        if (cr)
            --stop;
        *text = m_mail.sliced(pos, stop - pos);
        return !text->contains('\r') && (feed < 0 || cr == m_crlf);
    }

    static bool isTokenChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("!#$&.+^_`{|}~-", c) != nullptr;
    }

    static void skipSpace(QByteArrayView value, qsizetype &i)
    {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    }

    static qsizetype token(QByteArrayView value, qsizetype &i)
    {
        const qsizetype start = i;
        while (i < value.size() && isTokenChar(value[i]))
            ++i;
        return i - start;
    }

    // A field value of the plain form "type/subtype" (or, for a disposition, one token)
    // followed by "; name=value" parameters, each value a token or a quoted string without
    // escapes: the lower-cased head and the parameters asked for. False for any other form
    // (comments, RFC 2231 names, escapes, a parameter asked for given twice), which GMime
    // reads by rules of its own.
    static bool plainValue(QByteArrayView value, bool mediaType, QByteArray *head,
                           QList<std::pair<QByteArrayView, QByteArray *>> wanted)
    {
        qsizetype i = 0;
        skipSpace(value, i);
        const qsizetype start = i;
        if (token(value, i) == 0)
            return false;
        if (mediaType) {
            if (i == value.size() || value[i] != '/')
                return false;
            ++i;
            if (token(value, i) == 0)
                return false;
        }
        *head = value.sliced(start, i - start).toByteArray().toLower();
        QList<QByteArray *> seen;
        for (;;) {
            skipSpace(value, i);
            if (i == value.size())
                return true;
            if (value[i] != ';')
                return false;
            ++i;
            skipSpace(value, i);
            if (i == value.size())
                return true;
            const qsizetype nameStart = i;
            if (token(value, i) == 0)
                return false;
            const QByteArrayView name = value.sliced(nameStart, i - nameStart);
            if (name.contains('*'))
                return false;
            skipSpace(value, i);
            if (i == value.size() || value[i] != '=')
                return false;
            ++i;
            skipSpace(value, i);
            QByteArrayView text;
            if (i < value.size() && value[i] == '"') {
                const qsizetype close = value.indexOf('"', i + 1);
                if (close < 0)
                    return false;
                text = value.sliced(i + 1, close - i - 1);
                if (text.contains('\\'))
                    return false;
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                if (token(value, i) == 0)
                    return false;
                text = value.sliced(valueStart, i - valueStart);
            }
            for (const auto &[key, target] : wanted) {
                if (name.compare(key, Qt::CaseInsensitive) != 0)
                    continue;
                if (seen.contains(target))
                    return false;
                seen.append(target);
                *target = text.toByteArray();
            }
        }
    }

    bool entity(qsizetype pos, qsizetype end, int depth, bool top)
    {
        if (depth > QuickDepth)
            return false;
        // The header: the three fields, each once, unfolded.
        std::optional<QByteArray> type, encoding, disposition;
        std::optional<QByteArray> *field = nullptr;
        bool mimeVersion = false;
        bool anyField = false;
        bool ended = false;
        while (pos < end) {
            QByteArrayView text;
            qsizetype next = 0;
            if (!line(pos, end, &text, &next))
                return false;
            pos = next;
            if (text.isEmpty()) {
                ended = true;
                break;
            }
            if (text.front() == ' ' || text.front() == '\t') {
                if (!anyField)
                    return false;
                if (field)
                    **field += text;
                continue;
            }
            anyField = true;
            const qsizetype colon = text.indexOf(':');
            if (colon <= 0)
                return false;
            // A field name of other characters than RFC 5322's ends GMime's header its own way.
            const QByteArrayView name = text.first(colon);
            if (!std::all_of(name.begin(), name.end(),
                             [](char c) { return c > ' ' && c < 127 && isTokenChar(c); }))
                return false;
            field = nullptr;
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                field = &type;
            else if (name.compare("Content-Transfer-Encoding", Qt::CaseInsensitive) == 0)
                field = &encoding;
            else if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
                field = &disposition;
            else if (name.compare("MIME-Version", Qt::CaseInsensitive) == 0)
                mimeVersion = true;
            if (field) {
                if (field->has_value())
                    return false;
                *field = text.sliced(colon + 1).toByteArray();
            }
        }
        if (!ended || (top && !mimeVersion))
            return false;

        QuickPart part;
        part.type = "text/plain";
        QByteArray boundary;
        if (type) {
            if (!plainValue(*type, true, &part.type,
                            {{"charset", &part.charset}, {"boundary", &boundary}}))
                return false;
        }
        if (part.type.startsWith("message/") || part.type == "multipart/digest")
            return false;
        if (part.type.startsWith("multipart/"))
            return !boundary.isEmpty() && multipart(pos, end, depth, boundary);
        if (encoding) {
            const QByteArray value = encoding->trimmed().toLower();
            if (value == "7bit")
                part.encoding = GMIME_CONTENT_ENCODING_7BIT;
            else if (value == "8bit")
                part.encoding = GMIME_CONTENT_ENCODING_8BIT;
            else if (value == "binary")
                part.encoding = GMIME_CONTENT_ENCODING_BINARY;
            else if (value == "base64")
                part.encoding = GMIME_CONTENT_ENCODING_BASE64;
            else if (value == "quoted-printable")
                part.encoding = GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
            else
                return false;
        }
        if (disposition) {
            QByteArray kind;
            if (!plainValue(*disposition, false, &kind, {}))
                return false;
            part.attachment = kind == "attachment";
        }
        part.content = m_mail.sliced(pos, end - pos);
        if (m_parts.size() >= QuickParts)
            return false;
        m_parts.append(part);
        return true;
    }

    // The parts between the lines "--boundary" up to "--boundary--". Every line that begins
    // with "--" and an enclosing boundary must be exactly one of those two.
    bool multipart(qsizetype pos, qsizetype end, int depth, const QByteArray &boundary)
    {
        m_boundaries.append("--" + boundary);
        const auto done = qScopeGuard([this] { m_boundaries.removeLast(); });
        qsizetype partStart = -1; // after the last boundary line
        // Only a line that begins with "--" can be a boundary line; of the lines the grader's
        // line ends give, those that follow a line feed (or begin the mail) are GMime's lines.
        for (auto at = std::lower_bound(m_dashLines.cbegin(), m_dashLines.cend(), pos);
             at != m_dashLines.cend() && *at < end; ++at) {
            pos = *at;
            if (pos > 0 && m_mail[pos - 1] != '\n')
                continue;
            // The line end before a boundary line belongs to it: the mail's own, or beyond.
            if (pos > 0 && (pos >= 2 && m_mail[pos - 2] == '\r') != m_crlf &&
                beginsWithBoundary(pos, end))
                return false;
            QByteArrayView text;
            qsizetype next = 0;
            if (!line(pos, end, &text, &next))
                return false;
            for (qsizetype b = 0; b < m_boundaries.size(); ++b) {
                const QByteArray &mark = m_boundaries[b];
                if (!text.startsWith(mark))
                    continue;
                const QByteArrayView rest = text.sliced(mark.size());
                const bool last = b == m_boundaries.size() - 1;
                if (!last || (!rest.isEmpty() && rest != "--"))
                    return false;
                if (partStart >= 0) {
                    // The line end before a boundary line belongs to it.
                    qsizetype partEnd = pos;
                    if (partEnd > partStart && m_mail[partEnd - 1] == '\n')
                        --partEnd;
                    if (partEnd > partStart && m_mail[partEnd - 1] == '\r')
                        --partEnd;
                    if (!entity(partStart, std::max(partStart, partEnd), depth + 1, false))
                        return false;
                }
                if (rest == "--")
                    return true;
                partStart = next;
            }
        }
        // A multipart its end line does not close: beyond this reader.
        return false;
    }

    // True when the line at `pos` begins with one of the boundaries in force.
    bool beginsWithBoundary(qsizetype pos, qsizetype end) const
    {
        const QByteArrayView rest = m_mail.sliced(pos, end - pos);
        return std::any_of(m_boundaries.cbegin(), m_boundaries.cend(),
                           [&](const QByteArray &mark) { return rest.startsWith(mark); });
    }

    QByteArrayView m_mail;
    bool m_crlf = false;
    const QList<qsizetype> &m_dashLines;
    QList<QByteArray> m_boundaries;
    QList<QuickPart> m_parts;
};

// The text of the mail's first text part (as firstText reads it) from its structure read
// by QuickReader; none when that reader gives up.
std::optional<QString> quickFirstText(QByteArrayView mail, const QList<qsizetype> *dashLines)
{
    QList<qsizetype> found;
    if (!dashLines) {
        for (qsizetype pos = 0; pos < mail.size();) {
            if (mail.sliced(pos).startsWith("--"))
                found.append(pos);
            qsizetype next = 0;
            lineEndAt(mail, pos, &next);
            pos = next;
        }
        dashLines = &found;
    }
    QuickReader reader(mail, *dashLines);
    if (!reader.read())
        return std::nullopt;
    const QList<QuickPart> &parts = reader.parts();
    const auto first = [&](bool plainOnly) -> const QuickPart * {
        for (const QuickPart &part : parts) {
            if (!part.attachment && part.type.startsWith("text/") &&
                (!plainOnly || part.type == "text/plain"))
                return &part;
        }
        return nullptr;
    };
    const QuickPart *part = first(true);
    if (!part)
        part = first(false);
    if (!part)
        return QString();
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, part->encoding);
    QByteArray decoded(part->content.size() + 16, Qt::Uninitialized);
    qsizetype size = qsizetype(g_mime_encoding_step(&state, part->content.data(),
                                                    size_t(part->content.size()), decoded.data()));
    size += qsizetype(g_mime_encoding_flush(&state, nullptr, 0, decoded.data() + size));
    decoded.truncate(size);
    bool given = false;
    return textOfPieces(part->charset.isEmpty() ? nullptr : part->charset.constData(), [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return QByteArrayView(decoded);
    });
}

// The last part in reading order; a part that is no multipart is its own last part.
GMimeObject *lastLeaf(GMimeObject *object)
{
    while (GMIME_IS_MULTIPART(object)) {
        const int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        if (count == 0)
            break;
        object = g_mime_multipart_get_part(GMIME_MULTIPART(object), count - 1);
    }
    return object;
}

// The text of the first text part of `bytes`, the whole mail or (with `cut`) its first lines
// only; none when a cut mail does not tell. Of a cut mail, a part before the last one is
// whole; the last one may end early, but its text begins as the whole part's does once it has
// TextStartChars characters. Only a text/plain part tells: a later one of the whole mail would
// come before a text/html part found in the first lines.
std::optional<QString> firstText(GMimeStream *stream, bool cut)
{
    const GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    const GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    GMimeObject *body = message ? g_mime_message_get_mime_part(message.get()) : nullptr;
    if (!body)
        return cut ? std::nullopt : std::optional<QString>(QString());
    GMimePart *part = firstTextPart(body, "plain");
    const bool plain = part != nullptr;
    if (!part) {
        if (cut)
            return std::nullopt;
        part = firstTextPart(body, nullptr);
        if (!part)
            return QString();
    }
    QString text = textStart(part);
    if (!cut || (plain && GMIME_OBJECT(part) != lastLeaf(body)))
        return text;
    if (text.size() < TextStartChars)
        return std::nullopt;
    text.truncate(TextStartChars);
    return text;
}

// The text of `bytes` in the charset a mail names: ICU's converter of that name (any name ICU
// knows, "x-gbk" and "cp936" too); "gb2312" read as GBK, as mail readers do, since clients
// label GBK text so (the lab's own does); a name ICU does not know reads as UTF-8 when the
// bytes are valid UTF-8, else in the ANSI code page. The converter of the last name is kept:
// the words of one field mostly name one charset.
QString inCharset(QByteArrayView charset, QByteArrayView bytes)
{
    if (charset.compare("gb2312", Qt::CaseInsensitive) == 0)
        return fromAnsi(bytes);
    thread_local QByteArray lastName;
    thread_local QStringDecoder last;
    if (lastName != charset || !last.isValid()) {
        lastName = charset.toByteArray();
        last = QStringDecoder(lastName.constData());
    }
    if (!last.isValid()) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? fromAnsi(bytes) : text;
    }
    last.resetState();
    return last.decode(bytes);
}

// Text outside encoded words: UTF-8 when it is valid UTF-8, else the ANSI code page.
QString plainText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromAnsi(bytes) : text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoded-text of a Q word as bytes: "_" a space, "=XX" the byte of two hex digits; an
// "=" not followed by two hex digits stays as it is.
QByteArray decodeQ(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            bytes += char(hex(text[i + 1]) << 4 | hex(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// One encoded word "=?charset?E?encoded-text?=" (RFC 2047) beginning at `at`: its charset
// (an RFC 2231 language after "*" left out), its bytes with the B or Q encoding undone, and
// where it ends. None when no well-formed word begins there.
struct EncodedWord
{
    QByteArrayView charset;
    QByteArray bytes;
    qsizetype end = 0;
};

std::optional<EncodedWord> encodedWordAt(QByteArrayView field, qsizetype at)
{
    if (!field.sliced(at).startsWith("=?"))
        return std::nullopt;
    qsizetype pos = at + 2;
    const qsizetype charsetStart = pos;
    while (pos < field.size() && field[pos] != '?' && !isSpace(field[pos]))
        ++pos;
    if (pos == charsetStart || pos + 2 >= field.size() || field[pos] != '?' ||
        field[pos + 2] != '?')
        return std::nullopt;
    const char encoding = field[pos + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q')
        return std::nullopt;
    QByteArrayView charset = field.sliced(charsetStart, pos - charsetStart);
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset = charset.first(star);
    if (charset.isEmpty())
        return std::nullopt;
    const qsizetype textStart = pos + 3;
    pos = textStart;
    while (pos < field.size() && field[pos] != '?' && !isSpace(field[pos]))
        ++pos;
    if (pos + 1 >= field.size() || field[pos] != '?' || field[pos + 1] != '=')
        return std::nullopt;
    const QByteArrayView text = field.sliced(textStart, pos - textStart);
    EncodedWord word;
    word.charset = charset;
    // Base64 as mail readers take it: the padding ends this word only; a character outside
    // the alphabet is passed over.
    word.bytes = encoding == 'B' || encoding == 'b' ? QByteArray::fromBase64(text.toByteArray())
                                                    : decodeQ(text);
    word.end = pos + 2;
    return word;
}

// The field's text as a mail reader shows it (RFC 2047): every encoded word undone on its own,
// the white space between two encoded words dropped, all other text kept as written. The bytes
// of encoded words that follow one another in one charset are read as one text, so that a
// character a client split over two words still comes out whole. One pass over the field:
// time and room grow with its length only.
MimeSubject decodeField(QByteArrayView field)
{
    MimeSubject subject{QString(), false};
    QByteArray run; // the bytes of the encoded words of one charset met in a row
    QByteArrayView runCharset;
    qsizetype plainFrom = 0; // the text not yet taken since the last encoded word
    bool afterWord = false;  // the text since plainFrom follows an encoded word
    const auto flushRun = [&] {
        if (!run.isEmpty() || !runCharset.isEmpty())
            subject.text += inCharset(runCharset, run);
        run.clear();
        runCharset = {};
    };
    for (qsizetype at = field.indexOf("=?"); at >= 0;) {
        std::optional<EncodedWord> word = encodedWordAt(field, at);
        if (!word) {
            at = field.indexOf("=?", at + 1);
            continue;
        }
        const QByteArrayView between = field.sliced(plainFrom, at - plainFrom);
        const bool onlySpace = std::all_of(between.begin(), between.end(), isSpace);
        if (!(afterWord && onlySpace)) {
            flushRun();
            subject.text += plainText(between);
        } else if (runCharset.compare(word->charset, Qt::CaseInsensitive) != 0) {
            flushRun();
        }
        runCharset = word->charset;
        run += word->bytes;
        subject.encoded = true;
        afterWord = true;
        plainFrom = word->end;
        at = field.indexOf("=?", plainFrom);
    }
    flushRun();
    subject.text += plainText(field.sliced(plainFrom));
    return subject;
}

// GMime's parser holds an object for every part and every header field it reads: a mail of
// 200,000 tiny parts or a million header lines took 400 to 500 MB. What it is given of a mail
// read from its file is therefore bounded: the beginning up to the line where the mail has
// more than MaxBoundaryLines lines that begin with "--" (every boundary line does), or its
// header contexts (the mail's header, and the lines after each such line up to the next empty
// line: every part's header lies in one) more than MaxHeaderLines lines or MaxHeaderBytes
// bytes. Returns that offset, or -1 when the whole mail is within the bounds.
constexpr qint64 MaxBoundaryLines = 1000;
constexpr qint64 MaxHeaderLines = 10000;
constexpr qint64 MaxHeaderBytes = 1024 * 1024;

qint64 structureLimit(const MailInput &mail)
{
    std::array<char, 64 * 1024> piece;
    qint64 lineStart = 0; // of the line being read
    qint64 lineBytes = 0; // of it, read so far (its line feed not counted)
    char head[2] = {0, 0};
    bool lastCr = false;
    bool inHeader = true;
    qint64 boundaries = 0, headerLines = 0, headerBytes = 0;
    for (qint64 offset = 0; offset < mail.size();) {
        const qsizetype got = mail.readAt(offset, piece.data(), qsizetype(piece.size()));
        if (got == 0)
            break;
        for (qsizetype at = 0; at < got;) {
            const void *feed = std::memchr(piece.data() + at, '\n', size_t(got - at));
            const qsizetype end = feed ? static_cast<const char *>(feed) - piece.data() : got;
            for (qsizetype i = at; i < end && lineBytes + (i - at) < 2; ++i)
                head[lineBytes + (i - at)] = piece[i];
            if (end > at)
                lastCr = piece[end - 1] == '\r';
            lineBytes += end - at;
            if (!feed) {
                if (inHeader && headerBytes + lineBytes > MaxHeaderBytes)
                    return lineStart;
                break;
            }
            const qint64 length = lineBytes - (lastCr ? 1 : 0);
            if (length >= 2 && head[0] == '-' && head[1] == '-') {
                if (++boundaries > MaxBoundaryLines)
                    return lineStart;
                inHeader = true;
            } else if (inHeader) {
                if (length == 0) {
                    inHeader = false;
                } else if (++headerLines > MaxHeaderLines ||
                           (headerBytes += length) > MaxHeaderBytes) {
                    return lineStart;
                }
            }
            at = end + 1;
            lineStart = offset + at;
            lineBytes = 0;
            lastCr = false;
        }
        offset += got;
    }
    return -1;
}

} // namespace

void readWithParserOnly(bool parserOnly)
{
    g_parserOnly = parserOnly;
}

bool plainStructure(QByteArrayView mail)
{
    return quickFirstText(mail, nullptr).has_value();
}

std::optional<MimeSubject> readSubject(const MailInput &mail)
{
    const std::optional<QByteArray> raw = lastSubjectValue(mail);
    if (!raw)
        return std::nullopt;
    // Unfolded: the line ends go, the white space that began each continuation line stays.
    QByteArray unfolded = *raw;
    unfolded.removeIf([](char c) { return c == '\r' || c == '\n'; });
    MimeSubject subject = decodeField(unfolded);
    subject.text = subject.text.trimmed();
    return subject;
}

QString readFirstText(const MailInput &mail)
{
    ensureGMime();
    // A mail in memory whose structure is plain is read without GMime's parser.
    if (mail.fd() < 0 && !g_parserOnly) {
        if (std::optional<QString> text = quickFirstText(mail.bytes(), mail.dashLines()))
            return *std::move(text);
    }
    // Header and text mostly come before any attachment: the first lines mostly tell.
    if (mail.size() > ReadAheadBytes) {
        std::array<char, ReadAheadBytes> first;
        const qsizetype got = mail.readAt(0, first.data(), ReadAheadBytes);
        const qsizetype cut = QByteArrayView(first.data(), got).lastIndexOf('\n') + 1;
        if (cut > 0) {
            const GRef<GMimeStream> stream(
                g_mime_stream_mem_new_with_buffer(first.data(), size_t(cut)));
            if (std::optional<QString> text = firstText(stream.get(), true))
                return *std::move(text);
        }
    }
    if (mail.fd() < 0) {
        const QByteArrayView bytes = mail.bytes();
        const GRef<GMimeStream> stream(bytes.isEmpty() ? g_mime_stream_mem_new()
                                                       : g_mime_stream_mem_new_with_buffer(
                                                             bytes.data(), size_t(bytes.size())));
        return *firstText(stream.get(), false);
    }
    // The parser reads the file through a buffer of its own and leaves each part's content
    // in the file, where textStart reads only its beginning; it holds its objects, though, so
    // of a mail beyond the structure bounds it reads the beginning within them only.
    const qint64 limit = structureLimit(mail);
    if (::lseek(mail.fd(), 0, SEEK_SET) != 0)
        throwSystemError(ErrorKind::OpenFailed, mail.path(), errno);
    const GRef<GMimeStream> stream(
        g_mime_stream_fs_new_with_bounds(mail.fd(), 0, limit < 0 ? mail.size() : limit));
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream.get()), FALSE);
    if (limit < 0)
        return *firstText(stream.get(), false);
    return firstText(stream.get(), true).value_or(QString());
}

qsizetype MailInput::readAt(qint64 offset, char *to, qsizetype room) const
{
    const qint64 left = std::max<qint64>(m_size - offset, 0);
    const qsizetype want = qsizetype(std::min<qint64>(left, room));
    if (m_fd < 0) {
        std::memcpy(to, m_bytes.data() + offset, size_t(want));
        return want;
    }
    qsizetype done = 0;
    while (done < want) {
        const ssize_t got = ::pread(m_fd, to + done, size_t(want - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwSystemError(ErrorKind::OpenFailed, m_path, errno);
        if (got == 0)
            break; // the file has shrunk since it was read
        done += got;
    }
    return done;
}

} // namespace lab::mail
