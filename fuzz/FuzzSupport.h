#pragma once

// What the fuzz targets share: the entry point libFuzzer calls, a check that stops the run
// with the input saved, and files for the parsers that read by name.

#include "FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace lab::fuzz {

inline QByteArrayView bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A property every input must keep; a failed one is a finding like a crash.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz: property broken: %s\n", what);
        std::abort();
    }
}

// A folder of this process for the parsers that read files by name, made once.
inline const QString &scratchFolder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

// Writes `bytes` as `name` in the scratch folder and gives its path.
inline QString scratchFile(const QString &name, QByteArrayView bytes)
{
    const QString path = joinPath(scratchFolder(), name);
    writeFileInPlace(path, bytes);
    return path;
}

} // namespace lab::fuzz
