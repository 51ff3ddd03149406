#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lab::mail {

// The Subject field of a mail's header as a mail reader shows it.
struct MimeSubject
{
    QString text; // unfolded and decoded, spaces around it trimmed
    bool encoded; // the field held at least one encoded word ("=?charset?B?...?=")
};

// The last Subject field of the mail's header (any line ends), as a mail reader shows it; none
// when the header has none. Never fails: a broken encoded word stays as it is written.
std::optional<MimeSubject> readSubject(QByteArrayView mail);

// The text of the mail's first text part that is no attachment (text/plain, else any text/*),
// the parts of a multipart read in order and nested multiparts entered; decoded by its
// transfer encoding and its charset (read as UTF-8 when valid UTF-8, else in the ANSI code
// page, when it names none or one that is not known). Of a long text, only its first 64
// characters or more may be given. Never fails: a mail that is no MIME message, or a broken
// encoding, gives what could be read of it, possibly nothing.
QString readFirstText(QByteArrayView mail);

} // namespace lab::mail
