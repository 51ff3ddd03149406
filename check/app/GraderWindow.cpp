#include "GraderWindow.h"

#include "CheckConstants.h"
#include "Grading.h"

#include "BusyButton.h"
#include "FailureAdvice.h"
#include "FormUi.h"
#include "LabError.h"
#include "ToolRunner.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace lab::check {

namespace {

// Form units (1/1440 inch): the form's client area, and the folder line under it.
constexpr int FormHeight = 2475;
constexpr int ClientWidth = 6030;
constexpr int ClientHeight = FormHeight + FolderStripHeight;
constexpr qreal Label1Points = 15;

} // namespace

GraderWindow::GraderWindow(QString appFolder, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, ClientWidth, ClientHeight);
    // The window's font, which the button shows; the label has its own, larger one.
    setFont(songFont(9));

    Label1 = makeLabel(this, "Label1", Label1Text, formRect(435, 285, 5190, 1035), Label1Points);
    Label1->setWordWrap(true);

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(2220, 1665, 1320, 360),
                          [this] { RunGrading(); });

    folderBar = std::make_unique<FolderBar>(
        this, QStringLiteral("check"), std::move(appFolder),
        QRect(135, FormHeight, ClientWidth - 270, FolderStripHeight - 60));
}

GraderWindow::~GraderWindow() = default;

void GraderWindow::RunGrading()
{
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    // A sheet the spreadsheet program has open is replaced only when the person says so.
    if (!askToReplaceOpenSheets(this, resultSheets(appFolder())))
        return;
    guarded(this, [this] {
        BusyButton busy(Command1, Command1Caption, BusyButton::Order::CaptionFirst);
        busy.begin();
        int count = 0;
        try {
            // exam.ini is read at every press, so an edit between two runs counts, and a
            // malformed entry stops the run before check.xls is touched.
            count = check::RunGrading(appFolder(), loadGradeTables(appFolder()));
        } catch (const LabError &error) {
            // The failure, and where to see every folder that would stop the run at once.
            throw HintedFailure(error, VerifyHintText);
        }
        const std::unique_ptr<QMessageBox> box =
            makeToolBox(this, QMessageBox::NoIcon, completionText(count));
        box->exec();
        busy.end();
    });
}

} // namespace lab::check
