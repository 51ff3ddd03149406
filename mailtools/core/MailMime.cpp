// GMime's headers come first: GLib names members "signals", which Qt's headers define away.
#include <gmime/gmime.h>

#include "MailMime.h"

#include "AnsiText.h"
#include "LabError.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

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
                *value += line;
            return true;
        }
        const qsizetype colon = text.indexOf(':');
        inSubject =
            colon >= 0 && text.first(colon).trimmed().compare("Subject", Qt::CaseInsensitive) == 0;
        if (inSubject)
            value = line.sliced(colon + 1).toByteArray();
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
                line += bytes.sliced(at);
                break;
            }
            const QByteArrayView rest = bytes.sliced(at, feed + 1 - at);
            const bool more = line.isEmpty() ? takeLine(rest) : takeLine(line += rest);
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

// The beginning of the part's text: its content with its transfer encoding undone, in its
// charset (Qt's converters by name are ICU's, so every charset ICU knows is read), else as
// UTF-8 when all of it is valid UTF-8, else in the ANSI code page. Read in pieces, of which
// the text of the first ones is kept: at least KeptChars characters (all of a shorter text),
// a byte-order mark before them left out.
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

    const char *charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    QStringDecoder *named = charset && *charset ? &decoderFor(charset) : nullptr;
    if (named && !named->isValid())
        named = nullptr;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QStringDecoder &decoder = named ? *named : utf8;
    QString text;
    QByteArray head; // the first bytes, for the ANSI reading
    std::array<char, ReadAheadBytes> piece;
    for (;;) {
        const ssize_t got = g_mime_stream_read(decoded.get(), piece.data(), piece.size());
        if (got <= 0)
            break;
        const QByteArrayView bytes(piece.data(), qsizetype(got));
        if (!named && head.size() < HeadBytes)
            head += bytes.first(std::min<qsizetype>(got, HeadBytes - head.size()));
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

std::optional<MimeSubject> readSubject(const MailInput &mail)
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

QString readFirstText(const MailInput &mail)
{
    ensureGMime();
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
    // in the file, where textStart reads only its beginning.
    if (::lseek(mail.fd(), 0, SEEK_SET) != 0)
        throwSystemError(ErrorKind::OpenFailed, mail.path(), errno);
    const GRef<GMimeStream> stream(g_mime_stream_fs_new_with_bounds(mail.fd(), 0, mail.size()));
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream.get()), FALSE);
    return *firstText(stream.get(), false);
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
