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
        // A setting file saved with bare line feeds holds its lines within one CR-ended line.
        const QString text = reader.readLine();
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            const QString trimmed = trimSpaces(line);
            if (trimmed.startsWith(prefix))
                return trimSpaces(QStringView(trimmed).sliced(prefix.size()));
        }
    }
    return std::nullopt;
}

} // namespace lab
