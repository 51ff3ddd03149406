#include "GraderWindow.h"

#include "Grading.h"

#include "BusyButton.h"
#include "FailureAdvice.h"
#include "FormUi.h"
#include "LabError.h"
#include "ToolRunner.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace lab::check {

namespace {

// Form units (1/1440 inch).
constexpr int ClientWidth = 6030;
constexpr int ClientHeight = 2475;
constexpr qreal Label1Points = 15;

} // namespace

GraderWindow::GraderWindow(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, ClientWidth, ClientHeight);
    // The window's font, which the button shows; the label has its own, larger one.
    setFont(songFont(9));

    Label1 = makeLabel(this, "Label1", Label1Text, formRect(435, 285, 5190, 1035), Label1Points);
    Label1->setWordWrap(true);

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(2220, 1665, 1320, 360),
                          [this] { RunGrading(); });
}

bool GraderWindow::offerToSkip(const AnswerFolderFailure &failure)
{
    QMessageBox box(QMessageBox::Warning, Title, SkipQuestionText.arg(failure.folder().shown),
                    QMessageBox::NoButton, this);
    box.setInformativeText(windowFailureText(failure));
    QPushButton *skip = box.addButton(SkipButtonCaption, QMessageBox::AcceptRole);
    box.addButton(StopButtonCaption, QMessageBox::RejectRole);
    box.setDefaultButton(skip);
    box.exec();
    return box.clickedButton() == skip;
}

void GraderWindow::RunGrading()
{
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
                outcome = check::RunGrading(m_appFolder, loadGradeTables(m_appFolder), options);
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
        QStringList lines{completionText(outcome.graded), sheetsText(m_appFolder)};
        lines += skippedLines(outcome.skipped);
        QMessageBox box(outcome.skipped.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
                        QCoreApplication::applicationName(), lines.join(QLatin1Char('\n')),
                        QMessageBox::Ok, this);
        box.exec();
        busy.end();
    });
}

} // namespace lab::check
