/*
 * Parses login text, checks a claimed address and lays out list and log lines. Nothing is kept
 * between calls, so text arriving in pieces is parsed again from its start each time, and
 * wholeCharacterBytes tells the holder of the bytes how many can be decoded.
 */
#include "LoginMessage.h"

#include "AnsiText.h"
#include "LabError.h"
#include "ServerConstants.h"
#include "Settings.h"

#include <algorithm>

namespace lab::server {

LoginParse parseLoginMessage(const QString &message, const QString &sitePrefix)
{
    LoginParse result;
    const QStringView text(message);
    // One character may be the start of the prefix with the rest still on its way.
    const bool prefixHolds = text.size() >= PrefixLength ? text.first(PrefixLength) == sitePrefix
                                                         : QStringView(sitePrefix).startsWith(text);
    // Each early return below reports this kind, or the default Incomplete, with the fields left
    // empty.
    if (!prefixHolds)
        result.kind = LoginParse::Kind::OtherSite;
    if (text.size() < NameStart - 1)
        return result;
    const QStringView rest = text.sliced(NameStart - 1);
    const qsizetype nameEnd = rest.indexOf(QLatin1Char('+'));
    if (nameEnd < 0)
        return result;
    const QStringView afterName = rest.sliced(nameEnd + 1);
    const qsizetype addressEnd = afterName.indexOf(QLatin1Char('+'));
    if (addressEnd < 0)
        return result;
    if (prefixHolds)
        result.kind = LoginParse::Kind::Complete;
    else
        result.wholeMessage = true;
    result.examNumber = text.first(ExamNumberLength).toString();
    result.name = rest.first(nameEnd).toString();
    result.address = afterName.first(addressEnd).toString();
    return result;
}

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

} // namespace

bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString markControlCharacters(QStringView text)
{
    QString marked;
    marked.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c))
            marked += ControlMark;
        else
            marked += c;
    }
    return marked;
}

qsizetype wholeCharacterBytes(QByteArrayView bytes)
{
    qsizetype i = 0;
    // Walks from the front because a second byte can have the value of a lead byte. An ASCII byte
    // and then a lone lead byte give 1.
    while (i < bytes.size()) {
        const bool lead = isAnsiLeadByte(bytes[i]);
        if (lead && i + 1 == bytes.size())
            return i;
        i += lead ? 2 : 1;
    }
    return bytes.size();
}

bool addressMatchesSender(const QString &claimed, const QHostAddress &peer)
{
    const QHostAddress named(claimed);
    if (named.isNull())
        return false;
    if (named.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
        return true;
    bool v4 = false;
    const quint32 peerV4 = peer.toIPv4Address(&v4);
    const QHostAddress sender = v4 ? QHostAddress(peerV4) : peer;
    return sender.isLoopback() && named.isLoopback();
}

QString readSitePrefix(const QString &iniPath)
{
    const QString found = findSettingFile(iniPath);
    const QStringList lines = readSettingLines(found);
    if (lines.isEmpty())
        throw LabError(ErrorKind::InputPastEnd, found);
    // A blank first line is not an error here: the prefix is empty, and text of two or more
    // characters then parses as OtherSite.
    return trimSpaces(lines.first()).left(PrefixLength);
}

QString timeOfDayText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

QString gap(qsizetype count)
{
    return QString(count >= 0 ? count : OverflowGap, QLatin1Char(' '));
}

} // namespace

QString loginLine(const QString &examNumber, const QString &name, const QString &address,
                  const QString &time)
{
    // A three-character name gets 10 - 6 = 4 spaces; a six-character one gives -2, which gap turns
    // into one space.
    return examNumber + QStringLiteral("    ") + name + gap(NameColumns - 2 * name.size()) +
           address + gap(AddressColumns - address.size()) + time;
}

QString logLine(const QString &time, const QString &examNumber, const QString &name,
                const QString &suffix)
{
    return time + QStringLiteral("  ") + examNumber + name + suffix + LineEnd;
}

} // namespace lab::server
