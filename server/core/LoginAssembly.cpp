#include "LoginAssembly.h"

#include "AnsiText.h"
#include "ServerConstants.h"

namespace lab::server {

void LoginAssembly::begin()
{
    m_pending.clear();
    m_delivered = false;
    m_received = false;
}

LoginAssembly::Result LoginAssembly::receive(QByteArrayView bytes, const QString &sitePrefix)
{
    m_pending += bytes;
    Result result;
    if (m_pending.isEmpty())
        return result;
    m_received = true;
    // A character cut in two between arrivals is judged once its second byte is there.
    const QString message =
        fromAnsi(QByteArrayView(m_pending).first(wholeCharacterBytes(m_pending)));
    const LoginParse login = parseLoginMessage(message, sitePrefix);
    switch (login.kind) {
    case LoginParse::Kind::OtherSite:
        // Kept until it is whole, so that the refusal can name the exam number, the name and
        // the address.
        if (login.wholeMessage) {
            m_pending.clear();
            m_delivered = true;
            result.kind = Result::Kind::OtherSite;
            result.login = login;
        } else if (m_pending.size() > MaxLoginMessageBytes) {
            m_pending.clear();
        }
        break;
    case LoginParse::Kind::Incomplete:
        // The rest may still be on its way; the message is judged when it ends or the
        // connection does.
        if (m_pending.size() > MaxLoginMessageBytes) {
            m_pending.clear();
            result.kind = Result::Kind::Incomplete;
            result.text = message;
        }
        break;
    case LoginParse::Kind::Complete:
        m_pending.clear();
        m_delivered = true;
        result.kind = Result::Kind::Login;
        result.login = login;
        break;
    }
    return result;
}

LoginAssembly::Result LoginAssembly::end(const QString &sitePrefix)
{
    Result result;
    if (m_pending.isEmpty())
        return result;
    const QString rest = fromAnsi(m_pending);
    m_pending.clear();
    if (parseLoginMessage(rest, sitePrefix).kind != LoginParse::Kind::OtherSite) {
        result.kind = Result::Kind::Incomplete;
        result.text = rest;
    }
    return result;
}

} // namespace lab::server
