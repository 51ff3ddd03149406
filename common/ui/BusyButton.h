#pragma once

#include <QString>

class QPushButton;

namespace lab {

// "请等待…": the caption a command button shows while its job runs.
inline const QString BusyCaption = QStringLiteral("请等待…");

// The button's busy state around a job. The tools differ in order: most set the caption and
// then disable; one disables first. Caption and enabled state come back in the same order.
class BusyButton
{
public:
    enum class Order { CaptionFirst, DisableFirst };

    BusyButton(QPushButton *button, QString idleCaption, Order order);
    void begin();
    void end();

private:
    QPushButton *m_button;
    QString m_idleCaption;
    Order m_order;
};

} // namespace lab
