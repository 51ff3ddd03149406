#pragma once

// What the suite's window tests share.

#include <QPushButton>
#include <QString>

namespace labtest {

// A button as the user sees it: its caption and whether it takes a press.
struct ButtonState
{
    QString caption;
    bool enabled;
    bool operator==(const ButtonState &) const = default;
};

inline ButtonState stateOf(const QPushButton *b)
{
    return {b->text(), b->isEnabled()};
}

} // namespace labtest
