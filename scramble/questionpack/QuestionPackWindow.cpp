#include "QuestionPackWindow.h"

#include "FormUi.h"
#include "ResultLabel.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QLabel>
#include <QPushButton>

namespace lab::scramble {

QuestionPackWindow::QuestionPackWindow(QString appFolder, QWidget *parent) : QWidget(parent)
{
    // The form's client area, and the folder line under it (form units).
    constexpr int ClientWidth = 8505;
    constexpr int FormHeight = 2895;
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, ClientWidth, FormHeight + FolderStripHeight);
    setFont(songFont(15.75));

    Label1 = makeLabel(this, "Label1",
                       QStringLiteral("将当前目录下的question1-4.txt转换成question?.sys"),
                       formRect(255, 720, 7935, 375));

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(3495, 1950, 1425, 420),
                          [this] { PackQuestions(); });
    folderBar = std::make_unique<FolderBar>(
        this, QStringLiteral("questionpack"), std::move(appFolder),
        QRect(255, FormHeight, ClientWidth - 510, FolderStripHeight - 60));
    ResultLabel = makeLabel(this, "ResultLabel", QString(), formRect(135, 2400, 8235, 480), 9);
    ResultLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    centreOnFirstShow(this);
}

QuestionPackWindow::~QuestionPackWindow() = default;

void QuestionPackWindow::PackQuestions()
{
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    guarded(this, [this] {
        showResultLines(ResultLabel, {});
        scramble::PackQuestions(appFolder(), LoadScrambleKey(appFolder()));
        showResultLines(ResultLabel,
                        QuestionPackLines(appFolder(), DescribePackedQuestions(appFolder())));
    });
}

} // namespace lab::scramble
