#include "Form1.h"

#include "CheckConstants.h"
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

Form1::Form1(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, WindowTitle, FormClientWidth, FormClientHeight);
    // The window's font, which the button shows; the label has its own, larger one.
    setFont(songFont(9));

    Label1 = new QLabel(Label1Text, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(formRect(Label1Rect[0], Label1Rect[1], Label1Rect[2], Label1Rect[3]));
    Label1->setFont(songFont(Label1FontPoints));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Command1 = new QPushButton(Command1Caption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(
        formRect(Command1Rect[0], Command1Rect[1], Command1Rect[2], Command1Rect[3]));

    // Return and Enter press the button that has the focus, as Space does.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { RunGrading(); });
}

void Form1::RunGrading()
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
