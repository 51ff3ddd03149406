#include "Settings.h"

#include "AnsiText.h"
#include "FileSystem.h"

namespace lab {

namespace {

QString settingFilePath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? findEntry(QString(), path)
                     : findEntry(path.left(slash), path.mid(slash + 1));
}

} // namespace

QStringList readSettingLines(const QString &path)
{
    const QByteArray content = readWholeFile(path);
    QByteArrayView bytes = content;
    if (startsWithUtf8Bom(bytes))
        bytes = bytes.sliced(3);
    // One encoding for the whole file; lines end as in every text the tools read.
    const bool utf8 = looksUtf8(bytes);
    QStringList lines;
    for (qsizetype pos = 0, next = 0; pos < bytes.size(); pos = next) {
        const QByteArrayView line = bytes.sliced(pos, lineEndAt(bytes, pos, &next) - pos);
        lines.append(utf8 ? QString::fromUtf8(line) : fromAnsi(line));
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
