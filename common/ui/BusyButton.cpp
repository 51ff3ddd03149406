#include "BusyButton.h"

#include <QPushButton>

namespace lab {

BusyButton::BusyButton(QPushButton *button, QString idleCaption, Order order)
    : m_button(button), m_idleCaption(std::move(idleCaption)), m_order(order)
{
}

BusyButton::~BusyButton()
{
    if (m_busy)
        end();
}

void BusyButton::begin()
{
    m_busy = true;
    if (m_order == Order::CaptionFirst) {
        m_button->setText(BusyCaption);
        m_button->setEnabled(false);
    } else {
        m_button->setEnabled(false);
        m_button->setText(BusyCaption);
    }
    m_button->repaint();
}

void BusyButton::end()
{
    // Every tool gets its caption back, then is enabled again; only the start differs.
    m_busy = false;
    m_button->setText(m_idleCaption);
    m_button->setEnabled(true);
}

} // namespace lab
