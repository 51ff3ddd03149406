#include "QuestionPackWindow.h"

#include "FormUi.h"
#include "ResultLabel.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QLabel>
#include <QPushButton>

namespace lab::scramble {

QuestionPackWindow::QuestionPackWindow(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, 8505, 2895);
    setFont(songFont(15.75));

    Label1 = makeLabel(this, "Label1",
                       QStringLiteral("将当前目录下的question1-4.txt转换成question?.sys"),
                       formRect(255, 720, 7935, 375));

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(3495, 1950, 1425, 420),
                          [this] { PackQuestions(); });
    ResultLabel = makeLabel(this, "ResultLabel", QString(), formRect(135, 2400, 8235, 480), 9);
    ResultLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    centreOnFirstShow(this);
}

void QuestionPackWindow::PackQuestions()
{
    guarded(this, [this] {
        showResultLines(ResultLabel, {});
        scramble::PackQuestions(m_appFolder, LoadScrambleKey(m_appFolder));
        showResultLines(ResultLabel,
                        QuestionPackLines(m_appFolder, DescribePackedQuestions(m_appFolder)));
    });
}

} // namespace lab::scramble
