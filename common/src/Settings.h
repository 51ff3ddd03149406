#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lab {

// A setting file (*.ini) is saved by a person on Windows or Linux: its name may come in any
// letter case, it may begin with a UTF-8 byte-order mark (passed over), and it may be UTF-8
// or GBK. findSettingFile gives the path of the file as it is spelt on disk (`path` itself
// when there is none).
QString findSettingFile(const QString &path);

// The lines of the setting file at `path` (already found), decoded; failures as for
// readWholeFile.
QStringList readSettingLines(const QString &path);

// The value of the first line "<key>=<value>" of the setting file `path`, spaces trimmed
// around the value; nullopt when the file or the key is missing. Other read failures throw.
std::optional<QString> readSetting(const QString &path, const QString &key);

} // namespace lab
