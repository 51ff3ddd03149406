#include "Settings.h"

#include "AnsiText.h"
#include "FileSystem.h"

namespace lab {

std::optional<QString> readSetting(const QString &path, const QString &key)
{
    if (!fileExists(path))
        return std::nullopt;
    AnsiLineReader reader(path);
    while (!reader.atEnd()) {
        // A setting file saved with bare line feeds holds its lines within one CR-ended line.
        const QString text = reader.readLine();
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            // "Key=value", spaces allowed around either part.
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals >= 0 && trimSpaces(line.first(equals)) == key)
                return trimSpaces(line.sliced(equals + 1));
        }
    }
    return std::nullopt;
}

} // namespace lab
