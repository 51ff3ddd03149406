#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lab::mail {

// The Subject field of a mail's header as a mail reader shows it.
struct MimeSubject
{
    QString text;  // unfolded and decoded, spaces around it trimmed
    bool encoded;  // the field held at least one encoded word ("=?charset?B?...?=")
};

// What a mail reader makes of a mail: its subject and the text it shows first.
struct MimeReading
{
    std::optional<MimeSubject> subject; // none: the header has no Subject field
    QString text;                       // empty: no text part, or one without text
};

// Parses `mail` (any line ends) as a MIME message. With `wantSubject`, decodes the last
// Subject field of its header. With `wantText`, gives the text of its first text part that
// is no attachment (text/plain, else any text/*), parts of a multipart read in order and
// nested multiparts entered; the text is decoded by its transfer encoding and its charset
// (the ANSI code page when it names none or one that is not known; UTF-8 when it is valid
// UTF-8 and no charset is named). Never fails: a mail that is no MIME message, or a broken
// encoding, gives what could be read of it, possibly nothing.
MimeReading readMime(QByteArrayView mail, bool wantSubject, bool wantText);

} // namespace lab::mail
