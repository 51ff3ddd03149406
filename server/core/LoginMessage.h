#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QTime>

namespace lab::server {

// What the text that has arrived on one login connection amounts to so far.
struct LoginParse
{
    enum class Kind {
        OtherSite,  // its first two characters are not the SitePrefix: not registered
        Incomplete, // passes the prefix test but lacks the seventh character or a "+"
        Complete,
    };
    Kind kind = Kind::Incomplete;
    // OtherSite: the text can be taken apart all the same, so the fields below name the
    // login that is refused.
    bool wholeMessage = false;
    QString examNumber; // Complete, or a whole OtherSite message: the first six characters
    QString name;
    QString address;
};

// Takes a LoginMessage apart. Text that could still become a message of this site when more
// arrives is Incomplete; text after the second "+" is ignored. Text of another site is
// OtherSite, taken apart as far as it goes.
LoginParse parseLoginMessage(const QString &message, const QString &sitePrefix);

// Whether `text` holds a character below 32 or the character 127: text from the network that
// would break a line of the list or the log, or forge one of its own.
bool hasControlCharacter(QStringView text);
// `text` with each of those characters replaced by ControlMark, fit for one line of a log.
QString markControlCharacters(QStringView text);

// How many leading bytes of `bytes` make whole characters of the ANSI code page: a lead byte
// at the very end, whose second byte has not arrived yet, is left out.
qsizetype wholeCharacterBytes(QByteArrayView bytes);

// Whether a login may be registered with the address `claimed` that its message names, given
// the address `peer` its connection came from: the same address, or, for a connection from
// this machine's loopback, any loopback address, since every one of those is this machine.
bool addressMatchesSender(const QString &claimed, const QHostAddress &peer);

// The SitePrefix: the first line of `iniPath`, spaces trimmed, cut to two characters.
// Throws FileNotFound/PathNotFound for a missing file, InputPastEnd for an empty one.
QString readSitePrefix(const QString &iniPath);

// The time of day as the console shows it in its list and log.
QString timeOfDayText(const QTime &time);

// One line of List1: ExamNumber, 4 spaces, name padded to ten columns, address padded to
// eighteen, time. Fields too wide for their columns are followed by one space instead.
QString loginLine(const QString &examNumber, const QString &name, const QString &address,
                  const QString &time);

// A line of the anomaly log: time, two spaces, ExamNumber and name, `suffix`, CR LF.
QString logLine(const QString &time, const QString &examNumber, const QString &name,
                const QString &suffix);

} // namespace lab::server
