#include "Form1.h"

#include "FormUi.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QLabel>
#include <QPushButton>

namespace questionpack {

Form1::Form1(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    lab::makeFixedWindow(this, Form1Caption, 8505, 2895);
    setFont(lab::songFont(15.75));

    Label1 = new QLabel(QStringLiteral("将当前目录下的question1-4.txt转换成question?.sys"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(lab::formRect(255, 720, 7935, 375));

    Command1 = new QPushButton(Command1Caption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(lab::songFont(9));
    Command1->setGeometry(lab::formRect(3495, 1950, 1425, 420));
    // Return and Enter press the button that has the focus, as Space does.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { PackQuestions(); });
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!std::exchange(m_placed, true))
        lab::placeCentered(this);
}

void Form1::PackQuestions()
{
    lab::guarded(this, [this] {
        lab::scramble::PackQuestions(m_appFolder, lab::LoadScrambleKey(m_appFolder));
    });
}

} // namespace questionpack
