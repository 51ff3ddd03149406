/*
 * Shows two hints and a button whose click prepares the mail folders in the folder given at
 * construction. That folder stays the same for the form's whole life, and nothing is shown about
 * the result.
 */
#include "Form1.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "MailPrep.h"

#include <QLabel>
#include <QPushButton>

namespace mailprep {

Form1::Form1(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    lab::makeSizableWindow(this, Form1Caption, 6675, 2535);
    // The labels and the button set fonts of their own, which win over this inherited one.
    setFont(lab::songFont(21.75));

    Label2 = new QLabel(lab::mail::RosterHint, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(lab::songFont(15));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label2->setGeometry(lab::formRect(480, 360, 5940, 660));

    Label1 = new QLabel(lab::mail::ResultHint, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(lab::songFont(15));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(lab::formRect(480, 1200, 5940, 420));

    Command1 = new QPushButton(lab::mail::PrepareCaption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(lab::songFont(9));
    Command1->setGeometry(lab::formRect(2640, 1800, 1500, 435));
    // Return and Enter press the button that has the focus, as Space does.
    Command1->setAutoDefault(true);
    // With the form as context object, the connection ends when the form is destroyed.
    connect(Command1, &QPushButton::clicked, this, [this] { PrepareMailFolders(); });
}

void Form1::PrepareMailFolders()
{
    // The order matters: the probe runs between begin() and end(), so a test sees the button while
    // it is busy.
    lab::guarded(this, [this] {
        lab::BusyButton busy(Command1, lab::mail::PrepareCaption,
                             lab::BusyButton::Order::CaptionFirst);
        busy.begin();
        if (m_runProbe)
            m_runProbe();
        // The qualified name is needed: inside the class the plain name finds the member function,
        // which takes no argument.
        lab::mail::PrepareMailFolders(m_appFolder);
        busy.end();
    });
}

} // namespace mailprep
