#include "Settings.h"

#include "AnsiText.h"
#include "FileSystem.h"

namespace lab {

std::optional<QString> readSetting(const QString &path, const QString &key)
{
    if (!fileExists(path))
        return std::nullopt;
    AnsiLineReader reader(path);
    const QString prefix = key + QLatin1Char('=');
    while (!reader.atEnd()) {
        QString line = reader.readLine();
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1); // a file saved with bare line feeds
        const QString trimmed = trimSpaces(line);
        if (trimmed.startsWith(prefix))
            return trimSpaces(QStringView(trimmed).sliced(prefix.size()));
    }
    return std::nullopt;
}

} // namespace lab
