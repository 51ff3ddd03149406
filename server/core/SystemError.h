#pragma once

#include <QString>

#include <cstring>

namespace lab::server {

// The system's text for an error number, safe on any thread (strerror shares one buffer).
inline QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU form returns the text, in the buffer or a static one of its own.
    const char *text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace lab::server
