#include "ServerLogins.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lab::examday {

namespace {

const QString RegisterEvent = u"登记"_s;
const QString RegisterAgainEvent = u"再次登记"_s;
const QString StartEvent = u"开始接受登录"_s;
const QString ExitEvent = u"退出系统"_s;
const QString FailureEndEvent = u"监控端因故障结束"_s;

// "1.2.3.4", "::1" or "[::1]:2000": what stands last on a registration line.
bool looksLikeAddress(const QString &token)
{
    static const QRegularExpression pattern(u"^[\\[]?[0-9A-Fa-f:.]+[\\]]?(:\\d+)?$"_s);
    return token.contains(QLatin1Char('.')) || token.contains(QLatin1Char(':'))
               ? pattern.match(token).hasMatch()
               : false;
}

// A registration after its event word: "<exam number> <name> <address>"; the name may hold
// spaces. Without an address the rest is the name. False when no exam number is there.
bool readRegistration(const QString &rest, LoginEntry *entry)
{
    QStringList tokens = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return false;
    entry->examNumber = tokens.takeFirst();
    if (!tokens.isEmpty() && looksLikeAddress(tokens.last()))
        entry->address = tokens.takeLast();
    entry->name = tokens.join(QLatin1Char(' '));
    return !entry->examNumber.isEmpty();
}

} // namespace

ServerLogReading parseServerLog(const QByteArray &bytes)
{
    ServerLogReading reading;
    reading.present = true;
    const bool utf8 = looksUtf8(bytes);
    const QByteArrayView text = QByteArrayView(bytes).sliced(startsWithUtf8Bom(bytes) ? 3 : 0);
    static const QRegularExpression stamped(
        u"^(\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(?::\\d{2})?)\\s+(.*)$"_s);
    qsizetype pos = 0;
    qsizetype number = 0;
    while (pos < text.size()) {
        qsizetype next = 0;
        const qsizetype end = lineEndAt(text, pos, &next);
        const QByteArrayView raw = text.sliced(pos, end - pos);
        const bool cut = end == text.size(); // the last line, without its line end
        pos = next;
        ++number;
        const QString line = (utf8 ? QString::fromUtf8(raw) : fromAnsi(raw)).trimmed();
        if (line.isEmpty())
            continue;
        ++reading.lines;
        QString event = line;
        QString when;
        const QRegularExpressionMatch match = stamped.match(line);
        if (match.hasMatch()) {
            when = match.captured(1);
            event = match.captured(2).trimmed();
            reading.lastWhen = when;
        }
        // A line cut short while being written may lack its address or part of the number:
        // a registration is taken from it only when it reads whole.
        QString rest;
        if (event.startsWith(RegisterAgainEvent + QLatin1Char(' ')))
            rest = event.sliced(RegisterAgainEvent.size() + 1);
        else if (event.startsWith(RegisterEvent + QLatin1Char(' ')))
            rest = event.sliced(RegisterEvent.size() + 1);
        if (!rest.isEmpty()) {
            LoginEntry entry;
            entry.line = number;
            entry.when = when;
            if (readRegistration(rest, &entry) && !(cut && entry.address.isEmpty())) {
                reading.logins.append(entry);
                continue;
            }
            ++reading.unread;
            continue;
        }
        if (event.startsWith(StartEvent))
            reading.runningByLog = true;
        else if (event == ExitEvent || event.startsWith(FailureEndEvent))
            reading.runningByLog = false;
        else if (!match.hasMatch())
            ++reading.unread;
    }
    return reading;
}

ServerLogReading readServerLog(const QString &path)
{
    if (!fileExists(path))
        return {};
    try {
        return parseServerLog(readWholeFile(path));
    } catch (const LabError &error) {
        ServerLogReading reading;
        reading.present = true;
        reading.failure = error.message();
        return reading;
    }
}

} // namespace lab::examday
