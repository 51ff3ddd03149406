#include "Roster.h"

#include "AnsiText.h"
#include "FileSystem.h"

namespace lab {

QList<RosterLine> Roster::examinees() const
{
    QList<RosterLine> named;
    for (const RosterLine &line : lines) {
        if (line.hasTab)
            named.append(line);
    }
    return named;
}

Roster parseRoster(const QByteArray &bytes, const QString &path)
{
    Roster roster;
    roster.path = path;
    const bool bom = startsWithUtf8Bom(bytes);
    roster.utf8 = bom || looksUtf8(bytes);
    const QByteArrayView text = QByteArrayView(bytes).sliced(bom ? 3 : 0);
    qsizetype pos = 0;
    for (qsizetype number = 1; pos < text.size(); ++number) {
        qsizetype next = 0;
        const qsizetype end = lineEndAt(text, pos, &next);
        const QByteArrayView raw = text.sliced(pos, end - pos);
        pos = next;
        RosterLine line;
        line.lineNumber = number;
        line.text = trimSpaces(roster.utf8 ? QString::fromUtf8(raw) : fromAnsi(raw));
        const qsizetype tab = line.text.indexOf(QLatin1Char('\t'));
        line.hasTab = tab >= 0;
        if (line.hasTab) {
            line.examNumber = trimSpaces(QStringView(line.text).left(tab));
            const qsizetype second = line.text.indexOf(QLatin1Char('\t'), tab + 1);
            line.name = trimSpaces(
                QStringView(line.text).sliced(tab + 1).left(second < 0 ? -1 : second - tab - 1));
        }
        roster.lines.append(line);
    }
    return roster;
}

Roster readRoster(const QString &path)
{
    return parseRoster(readWholeFile(path), path);
}

} // namespace lab
