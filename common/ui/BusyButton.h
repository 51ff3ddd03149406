#pragma once

#include <QString>

class QPushButton;

namespace lab {

// "请等待…": the caption a command button shows while its job runs.
inline const QString BusyCaption = QStringLiteral("请等待…");

// The button's busy state around a job. The tools differ in order: most set the caption and
// then disable; one disables first. Caption and enabled state come back in the same order, at
// end() or, when the job stopped on a failure, as the BusyButton goes: the window is then as
// before the press, ready for another.
class BusyButton
{
public:
    enum class Order { CaptionFirst, DisableFirst };

    BusyButton(QPushButton *button, QString idleCaption, Order order);
    ~BusyButton();
    BusyButton(const BusyButton &) = delete;
    BusyButton &operator=(const BusyButton &) = delete;
    void begin();
    void end();

private:
    QPushButton *m_button;
    QString m_idleCaption;
    Order m_order;
    bool m_busy = false;
};

} // namespace lab
