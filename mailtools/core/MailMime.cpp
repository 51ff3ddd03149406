// GMime's headers come first: GLib names members "signals", which Qt's headers define away.
#include <gmime/gmime.h>

#include "MailMime.h"

#include "AnsiText.h"

#include <QStringDecoder>

#include <cstring>
#include <memory>

namespace lab::mail {

namespace {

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
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree
{
    void operator()(gpointer data) const { g_free(data); }
};
using GText = std::unique_ptr<char, GFree>;

// The last Subject field of the message's own header (not of its parts).
std::optional<MimeSubject> lastSubject(GMimeMessage *message)
{
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    GMimeHeader *field = nullptr;
    for (int i = g_mime_header_list_get_count(headers) - 1; i >= 0 && !field; --i) {
        GMimeHeader *at = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(at), "Subject") == 0)
            field = at;
    }
    if (!field)
        return std::nullopt;
    const char *raw = g_mime_header_get_raw_value(field);
    if (!raw)
        return MimeSubject{QString(), false};
    const GText unfolded(g_mime_utils_header_unfold(raw));
    const GText decoded(g_mime_utils_header_decode_text(nullptr, unfolded.get()));
    // The same field read as plain text: where the decoder found no encoded word, both agree.
    const GText plain(
        g_mime_utils_decode_8bit(nullptr, unfolded.get(), std::strlen(unfolded.get())));
    const bool encoded = std::strcmp(decoded.get(), plain.get()) != 0;
    return MimeSubject{QString::fromUtf8(decoded.get()).trimmed(), encoded};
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

// Qt's converters by name are ICU's, so every charset ICU knows is read.
QString textOf(QByteArrayView bytes, const char *charset)
{
    QString text;
    QStringDecoder named(charset && *charset ? charset : "");
    if (named.isValid()) {
        text = named.decode(bytes);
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

} // namespace

MimeReading readMime(QByteArrayView mail, bool wantSubject, bool wantText)
{
    MimeReading reading;
    if (!wantSubject && !wantText)
        return reading;
    ensureGMime();
    const GRef<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(mail.data(), size_t(mail.size())));
    const GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    const GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return reading;
    if (wantSubject)
        reading.subject = lastSubject(message.get());
    if (wantText) {
        GMimeObject *body = g_mime_message_get_mime_part(message.get());
        GMimePart *part = body ? firstTextPart(body, "plain") : nullptr;
        if (!part && body)
            part = firstTextPart(body, nullptr);
        if (part) {
            const char *charset =
                g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
            reading.text = textOf(decodedContent(part), charset);
        }
    }
    return reading;
}

} // namespace lab::mail
