/*
 * Builds the preparer's window and runs the preparation on a click. The folder comes from the
 * folder bar at the moment of the click, not from a copy kept here, so a folder changed in the bar
 * is the one prepared. A finished run ends with a box of result lines.
 */
#include "MailPrepWindow.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "MailPrep.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace lab::mail {

namespace {

// Form units: the form's client area, and the folder line under it.
constexpr int ClientWidth = 6675;
constexpr int FormHeight = 2535;

} // namespace

MailPrepWindow::MailPrepWindow(QString appFolder, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The window is taller than the form by the folder strip, which starts at FormHeight, just
    // below the form's own area.
    makeSizableWindow(this, Title, ClientWidth, FormHeight + FolderStripHeight);
    setFont(songFont(21.75));

    Label2 = makeLabel(this, "Label2", RosterHint, formRect(480, 360, 5940, 660), 15);
    Label2->setWordWrap(true);
    Label1 = makeLabel(this, "Label1", ResultHint, formRect(480, 1200, 5940, 420), 15);

    Command1 = makeButton(this, "Command1", PrepareCaption, formRect(2640, 1800, 1500, 435),
                          [this] { PrepareMailFolders(); });

    // The bar keeps 480 units free on both sides: it is 6675 - 960 = 5715 wide and ends at 6195.
    // The rectangle is passed in form units, without formRect.
    folderBar = std::make_unique<FolderBar>(
        this, QStringLiteral("mailprep"), std::move(appFolder),
        QRect(480, FormHeight, ClientWidth - 960, FolderStripHeight - 60));
}

MailPrepWindow::~MailPrepWindow() = default;

void MailPrepWindow::PrepareMailFolders()
{
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    // If the preparation throws, the lines after it are skipped, so the box appears only for a run
    // that got to its end.
    guarded(this, [this] {
        BusyButton busy(Command1, PrepareCaption, BusyButton::Order::CaptionFirst);
        busy.begin();
        if (m_runProbe)
            m_runProbe();
        const MailPrepSummary summary = mail::PrepareMailFolders(appFolder());
        // Ended before the box opens, so the button is not busy while the box waits for an answer.
        busy.end();
        // How many examinee folders were made, and where.
        const std::unique_ptr<QMessageBox> box = makeToolBox(
            this, QMessageBox::Information, preparedLines(summary).join(QLatin1Char('\n')));
        showToolBox(*box);
    });
}

} // namespace lab::mail
