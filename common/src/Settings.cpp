#include "Settings.h"

#include "AnsiText.h"
#include "FileSystem.h"

namespace lab {

namespace {

QString settingFilePath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? findEntry(QString(), path) : findEntry(path.left(slash), path.mid(slash + 1));
}

} // namespace

QStringList readSettingLines(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    const QString text = fromAnsiOrUtf8(bytes);
    QStringList lines;
    // CR, CR LF and a lone LF end a line, as in every text the tools read.
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines.append(text.sliced(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == QLatin1Char('\r') && pos < text.size() &&
            text[pos] == QLatin1Char('\n'))
            ++pos;
    }
    return lines;
}

std::optional<QString> readSetting(const QString &givenPath, const QString &key)
{
    const QString path = settingFilePath(givenPath);
    if (!fileExists(path))
        return std::nullopt;
    for (const QString &line : readSettingLines(path)) {
        // "Key=value", spaces allowed around either part.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0 && trimSpaces(QStringView(line).first(equals)) == key)
            return trimSpaces(QStringView(line).sliced(equals + 1));
    }
    return std::nullopt;
}

QString findSettingFile(const QString &path)
{
    return settingFilePath(path);
}

} // namespace lab
