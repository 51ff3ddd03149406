#pragma once

#include "AnsiText.h"
#include "LabError.h"
#include "SampleExam.h"
#include "TestFiles.h"

#include <QFile>
#include <QMetaType>
#include <QTest>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(lab::ErrorKind)

namespace lab::check::test {

// No failure expected.
inline constexpr int NoFailure = -1;

inline QByteArray gbk(const QString &text)
{
    return toAnsi(text);
}

// The text of an expected sheet: tabs written "\t", rows ended by "\r\n".
inline QByteArray sheetBytes(const QString &text)
{
    return gbk(text);
}

// Runs `body` and returns the kind of LabError it threw (NoFailure if none); the error's item
// goes to `item`.
inline int failureOf(const std::function<void()> &body, QString *item = nullptr)
{
    try {
        body();
    } catch (const LabError &error) {
        if (item)
            *item = error.item();
        return int(error.kind());
    }
    return NoFailure;
}

} // namespace lab::check::test
