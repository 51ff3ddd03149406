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

bool GraderWindow::offerToSkip(const AnswerFolderFailure &failure)
{
    const std::unique_ptr<QMessageBox> box =
        makeToolBox(this, QMessageBox::Warning, SkipQuestionText.arg(failure.folder().shown));
    box->setInformativeText(windowFailureText(failure));
    box->setDetailedText(failure.message());
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *skip = box->addButton(SkipButtonCaption, QMessageBox::AcceptRole);
    skip->setObjectName(QStringLiteral("SkipButton"));
    QPushButton *stop = box->addButton(StopButtonCaption, QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("StopButton"));
    box->setDefaultButton(skip);
    box->setEscapeButton(stop);
    fitTitle(*box);
    return showToolBox(*box) == skip;
}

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
        // An answer folder that stops the run can be passed over: the run is made again,
        // passing over each folder chosen so far when it still fails.
        GradingOptions options;
        GradingOutcome outcome;
        for (;;) {
            try {
                // exam.ini is read at every press, so an edit between two runs counts, and a
                // malformed entry stops the run before check.xls is touched.
                outcome = check::RunGrading(appFolder(), loadGradeTables(appFolder()), options);
                break;
            } catch (const AnswerFolderFailure &failure) {
                if (!offerToSkip(failure))
                    throw HintedFailure(failure, VerifyHintText);
                options.skipIfBroken.insert(failure.folder().name);
            } catch (const LabError &error) {
                // The failure, and where to see every folder that would stop the run at once.
                throw HintedFailure(error, VerifyHintText);
            }
        }
        QStringList lines{completionText(outcome.graded), sheetsText(appFolder())};
        // Each folder passed over with what failed in it, in Chinese (the sheet 未批阅 and
        // --batch keep the English line).
        const QStringList skipped = skippedLines(outcome.skipped);
        if (!skipped.isEmpty())
            lines.append(skipped.constFirst());
        for (const FolderFailure &folder : outcome.skipped)
            lines.append(folder.folder + QStringLiteral("：") +
                         (folder.error ? failureView(*folder.error).headline : folder.failure));
        const std::unique_ptr<QMessageBox> box = makeToolBox(
            this, outcome.skipped.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
            lines.join(QLatin1Char('\n')));
        box->exec();
        busy.end();
    });
}

} // namespace lab::check
