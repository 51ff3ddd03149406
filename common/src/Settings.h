#pragma once

#include <QString>

#include <optional>

namespace lab {

// The value of the first line "<key>=<value>" of an ANSI text file, spaces trimmed around the
// value; nullopt when the file or the key is missing. Other read failures throw.
std::optional<QString> readSetting(const QString &path, const QString &key);

} // namespace lab
