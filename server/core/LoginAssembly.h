#pragma once

#include "LoginMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lab::server {

// Puts together the login message of one login connection from the bytes as they arrive,
// in whatever pieces the network cuts them: a message may come in several arrivals, even
// cut inside a character. It knows nothing of sockets or time; the console feeds it what
// arrived and acts on what it returns.
class LoginAssembly
{
public:
    struct Result
    {
        enum class Kind {
            Nothing,    // nothing to act on yet: more may come, or it was another site's text
                        // that never made a whole message
            Login,      // a whole message of this site: `login`
            Incomplete, // text of this site that can no longer become a message: `text`
            OtherSite,  // a whole message of another site: `login`, to be refused by name
        };
        Kind kind = Kind::Nothing;
        LoginParse login;
        QString text;
    };

    // A new connection: nothing has arrived and nothing has been delivered on it.
    void begin();
    // `bytes` have arrived. A whole message, of this site or another, ends what has been held.
    // Held text beyond MaxLoginMessageBytes that is still not a whole message is dropped: as
    // Incomplete when it is this site's, without a word when it is another's (a stray client,
    // nothing an examinee could be told about).
    Result receive(QByteArrayView bytes, const QString &sitePrefix);
    // The connection has ended: text of this site still held is Incomplete, with a character
    // cut off at its end shown as U+FFFD. Nothing is held afterwards.
    Result end(const QString &sitePrefix);
    // Drops what is held, as a connection closed at its deadline does.
    void drop() { m_pending.clear(); }

    // Whether this connection has delivered a whole message since begin().
    bool hasDelivered() const { return m_delivered; }
    // Whether anything at all has arrived on this connection since begin().
    bool hasReceived() const { return m_received; }
    // How many bytes are held, waiting for the rest of their message.
    qsizetype heldBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    bool m_delivered = false;
    bool m_received = false;
};

} // namespace lab::server
