#include "MailPrepWindow.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "MailPrep.h"

#include <QLabel>
#include <QPushButton>

namespace lab::mail {

MailPrepWindow::MailPrepWindow(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    makeSizableWindow(this, Title, 6675, 2535);
    setFont(songFont(21.75));

    Label2 = makeLabel(this, "Label2", RosterHint, formRect(480, 360, 5940, 660), 15);
    Label2->setWordWrap(true);
    Label1 = makeLabel(this, "Label1", ResultHint, formRect(480, 1200, 5940, 420), 15);

    Command1 = makeButton(this, "Command1", PrepareCaption, formRect(2640, 1800, 1500, 435),
                          [this] { PrepareMailFolders(); });
}

void MailPrepWindow::PrepareMailFolders()
{
    guarded(this, [this] {
        BusyButton busy(Command1, PrepareCaption, BusyButton::Order::CaptionFirst);
        busy.begin();
        if (m_runProbe)
            m_runProbe();
        mail::PrepareMailFolders(m_appFolder);
        busy.end();
    });
}

} // namespace lab::mail
