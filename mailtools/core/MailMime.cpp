// GMime's headers come first: GLib names members "signals", which Qt's headers define away.
#include <gmime/gmime.h>

#include "MailMime.h"

#include "AnsiText.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <cstring>
#include <memory>
#include <utility>

namespace lab::mail {

namespace {

// How much of a mail is read first, and how much of a text that tells its beginning.
constexpr qsizetype ReadAheadBytes = 4 * 1024;
constexpr qsizetype TextStartChars = 64;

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

// The raw value of the header's last Subject field: what follows its colon, with the lines
// it is folded over. The header ends at the first empty line; a line beginning with a space or
// a tab continues the field before it. Unfolding and decoding are left to GMime.
std::optional<QByteArray> lastSubjectValue(QByteArrayView mail)
{
    std::optional<QByteArray> value;
    bool inSubject = false;
    for (qsizetype at = 0; at < mail.size();) {
        qsizetype end = mail.indexOf('\n', at);
        end = end < 0 ? mail.size() : end + 1;
        QByteArrayView line = mail.sliced(at, end - at);
        at = end;
        const QByteArrayView text = line.endsWith("\r\n") ? line.chopped(2)
                                    : line.endsWith('\n') ? line.chopped(1)
                                                          : line;
        if (text.isEmpty())
            break;
        if (text.front() == ' ' || text.front() == '\t') {
            if (inSubject)
                *value += line;
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        inSubject =
            colon >= 0 && text.first(colon).trimmed().compare("Subject", Qt::CaseInsensitive) == 0;
        if (inSubject)
            value = line.sliced(colon + 1).toByteArray();
    }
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

// The part's content with its transfer encoding undone.
QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    const GRef<GMimeStream> sink(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, sink.get()) < 0)
        return {};
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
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

// Qt's converters by name are ICU's, so every charset ICU knows is read.
QString textOf(QByteArrayView bytes, const char *charset)
{
    QString text;
    QStringDecoder *named = charset && *charset ? &decoderFor(charset) : nullptr;
    if (named && named->isValid()) {
        text = named->decode(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = fromAnsi(bytes);
    }
    // A byte-order mark is no character of the text.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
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
std::optional<QString> firstText(QByteArrayView bytes, bool cut)
{
    const GRef<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.data(), size_t(bytes.size())));
    const GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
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
    const char *charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    QString text = textOf(decodedContent(part), charset);
    if (!cut || (plain && GMIME_OBJECT(part) != lastLeaf(body)))
        return text;
    if (text.size() < TextStartChars)
        return std::nullopt;
    text.truncate(TextStartChars);
    return text;
}

// GMime converts the charset of an encoded word with the C library's iconv, which knows fewer
// names than ICU ("x-gbk", "x-euc-cn" are ICU's only). The name of a charset iconv cannot open
// becomes the first of ICU's names of that charset that it can; a charset neither knows keeps
// its name, and GMime reads its word as it reads unknown text.
QByteArray iconvName(const QByteArray &name)
{
    thread_local QHash<QByteArray, QByteArray> known;
    if (const auto found = known.constFind(name); found != known.constEnd())
        return *found;
    const auto opens = [](const char *candidate) {
        const iconv_t cd = g_mime_iconv_open("UTF-8", candidate);
        if (cd == iconv_t(-1))
            return false;
        g_mime_iconv_close(cd);
        return true;
    };
    QByteArray result = name;
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter =
        opens(name.constData()) ? nullptr : ucnv_open(name.constData(), &status);
    if (converter) {
        // The aliases of the converter ICU opens for the name, its own name first.
        const char *own = ucnv_getName(converter, &status);
        const uint16_t count = U_SUCCESS(status) ? ucnv_countAliases(own, &status) : 0;
        for (uint16_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            const char *alias = ucnv_getAlias(own, i, &status);
            if (U_SUCCESS(status) && alias && opens(alias)) {
                result = alias;
                break;
            }
        }
        ucnv_close(converter);
    }
    known.insert(name, result);
    return result;
}

// The unfolded field with the charset of each encoded word named as iconv knows it.
QByteArray withIconvNames(const char *unfolded)
{
    // Bytes as Latin-1 characters, so that any byte comes back as it was.
    QString text = QString::fromLatin1(unfolded);
    static const QRegularExpression word(
        QStringLiteral("=\\?([^?*\\s]+)(?=(\\*[^?]*)?\\?[BbQq]\\?)"));
    qsizetype from = 0;
    for (QRegularExpressionMatch match = word.match(text, from); match.hasMatch();
         match = word.match(text, from)) {
        const QByteArray charset = match.captured(1).toLatin1();
        const QString named = QString::fromLatin1(iconvName(charset));
        text.replace(match.capturedStart(1), match.capturedLength(1), named);
        from = match.capturedStart(1) + named.size();
    }
    return text.toLatin1();
}

} // namespace

std::optional<MimeSubject> readSubject(QByteArrayView mail)
{
    const std::optional<QByteArray> raw = lastSubjectValue(mail);
    if (!raw)
        return std::nullopt;
    ensureGMime();
    const GText unfolded(g_mime_utils_header_unfold(raw->constData()));
    const GText decoded(
        g_mime_utils_header_decode_text(nullptr, withIconvNames(unfolded.get()).constData()));
    // The same field read as plain text: where the decoder found no encoded word, both agree.
    const GText plain(
        g_mime_utils_decode_8bit(nullptr, unfolded.get(), std::strlen(unfolded.get())));
    const bool encoded = std::strcmp(decoded.get(), plain.get()) != 0;
    return MimeSubject{QString::fromUtf8(decoded.get()).trimmed(), encoded};
}

QString readFirstText(QByteArrayView mail)
{
    ensureGMime();
    // Header and text mostly come before any attachment: the first lines mostly tell.
    if (mail.size() > ReadAheadBytes) {
        const qsizetype cut = mail.first(ReadAheadBytes).lastIndexOf('\n') + 1;
        if (cut > 0) {
            if (std::optional<QString> text = firstText(mail.first(cut), true))
                return *std::move(text);
        }
    }
    return *firstText(mail, false);
}

} // namespace lab::mail
