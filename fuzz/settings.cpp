// A setting file as staff save it: its lines and an entry of it.

#include "FuzzSupport.h"

#include "AnsiText.h"
#include "LabError.h"
#include "Settings.h"

using namespace lab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path =
        fuzz::scratchFile(QStringLiteral("scramble.ini"), fuzz::bytesOf(data, size));
    try {
        readSettingLines(path);
        if (const std::optional<QString> value = readSetting(path, QStringLiteral("ScrambleKey")))
            fuzz::require(trimSpaces(*value) == *value, "a value is trimmed of spaces");
    } catch (const LabError &) {
    }
    return 0;
}
