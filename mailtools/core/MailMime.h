#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace lab::mail {

// A mail to read as a mail reader does: bytes in memory, or the first `size` bytes of a file
// open as `fd`, read at their offsets (the file's own place is left where it stands).
class MailInput
{
public:
    MailInput(QByteArrayView bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    MailInput(const QByteArray &bytes) : MailInput(QByteArrayView(bytes)) {}
    MailInput(int fd, qint64 size, const QString &path) : m_fd(fd), m_size(size), m_path(path) {}

    // Of bytes in memory, the offsets of the lines (as any line end of the suite ends them)
    // that begin with "--", in order, as the grader found them while it read the mail; the
    // mail reader then finds its boundary lines among them instead of searching the mail again.
    // Without it (null), the reader searches itself.
    void setDashLines(const QList<qsizetype> *offsets) { m_dashLines = offsets; }
    const QList<qsizetype> *dashLines() const { return m_dashLines; }

    int fd() const { return m_fd; } // -1 for bytes in memory
    QByteArrayView bytes() const { return m_bytes; }
    qint64 size() const { return m_size; }
    const QString &path() const { return m_path; }
    // Copies up to `room` bytes from `offset` to `to` and returns how many: fewer only at the
    // end. Throws OpenFailed naming the file when it cannot be read again.
    qsizetype readAt(qint64 offset, char *to, qsizetype room) const;

private:
    QByteArrayView m_bytes;
    const QList<qsizetype> *m_dashLines = nullptr;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_path;
};

// The Subject field of a mail's header as a mail reader shows it.
struct MimeSubject
{
    QString text; // unfolded and decoded, spaces around it trimmed
    bool encoded; // the field held at least one encoded word ("=?charset?B?...?=")
};

// The last Subject field of the mail's header (any line ends), as a mail reader shows it; none
// when the header has none. A broken encoded word stays as it is written; only a file that
// cannot be read again fails (see readAt).
// Of a file, only the header is read.
std::optional<MimeSubject> readSubject(const MailInput &mail);

// The text of the mail's first text part that is no attachment (text/plain, else any text/*),
// the parts of a multipart read in order and nested multiparts entered; decoded by its
// transfer encoding and its charset (read as UTF-8 when valid UTF-8, else in the ANSI code
// page, when it names none or one that is not known). Of a long text, only its first 64
// characters or more may be given. A mail that is no MIME message, or a broken
// encoding, gives what could be read of it, possibly nothing. Of a file, the parts are read
// where they lie, and of the text only its beginning is kept: a large mail is never held whole.
QString readFirstText(const MailInput &mail);

// For tests: read every mail's text with GMime's parser, never with the plain structure reader
// that spares it for mails in memory, so that the two readings can be compared.
void readWithParserOnly(bool parserOnly);
// For tests: true when readFirstText reads `mail` (in memory) without GMime's parser.
bool plainStructure(QByteArrayView mail);

} // namespace lab::mail
