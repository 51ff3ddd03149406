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

void GraderWindow::RunGrading()
{
    guarded(this, [this] {
        BusyButton busy(Command1, Command1Caption, BusyButton::Order::CaptionFirst);
        busy.begin();
        int count = 0;
        try {
            // exam.ini is read at every press, so an edit between two runs counts, and a
            // malformed entry stops the run before check.xls is touched.
            count = check::RunGrading(m_appFolder, loadGradeTables(m_appFolder));
        } catch (const LabError &error) {
            // The failure, and where to see every folder that would stop the run at once.
            throw HintedFailure(error, VerifyHintText);
        }
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        completionText(count), QMessageBox::Ok, this);
        box.exec();
        busy.end();
    });
}

} // namespace lab::check
