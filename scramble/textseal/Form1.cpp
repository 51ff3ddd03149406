#include "Form1.h"

#include "FormUi.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "ToolRunner.h"

#include <QLabel>
#include <QPushButton>

namespace textseal {

Form1::Form1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    lab::makeFixedWindow(this, Form1Caption, 3690, 2280);
    setFont(lab::songFont(15.75));

    Label7 = new QLabel(QStringLiteral("对当前文件夹中的*.txt文件进行加密转换"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setFont(lab::songFont(14.25));
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label7->setWordWrap(true);
    Label7->setGeometry(lab::formRect(555, 240, 2580, 915));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(lab::formRect(555, 1200, 2580, 345));

    Command1 = new QPushButton(Command1Caption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(lab::songFont(9));
    Command1->setGeometry(lab::formRect(1170, 1620, 1425, 420));
    // Return and Enter press the button that has the focus, as Space does.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { SealTextFiles(); });
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!std::exchange(m_placed, true))
        lab::placeCentered(this);
}

void Form1::SealTextFiles()
{
    lab::guarded(this, [this] {
        Command1->setEnabled(false);
        const int count =
            lab::scramble::SealTextFiles(lab::LoadScrambleKey(QString()), [] { lab::yieldOnce(); });
        Label1->setText(lab::scramble::SealResultText(count));
        Command1->setEnabled(true);
    });
}

} // namespace textseal
