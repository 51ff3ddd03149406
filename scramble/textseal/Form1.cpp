#include "Form1.h"

#include "FormUi.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "SealState.h"
#include "ToolRunner.h"

#include <QDir>
#include <QFontMetrics>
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

    // Two small lines in the margins above the caption and below the button.
    FolderLabel = new QLabel(this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setFont(lab::songFont(9));
    FolderLabel->setGeometry(lab::formRect(135, 15, 3420, 225));
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    const QString caption = QStringLiteral("文件夹：");
    const QFontMetrics metrics(FolderLabel->font());
    FolderLabel->setText(
        caption + metrics.elidedText(folder, Qt::ElideMiddle,
                                     FolderLabel->width() - metrics.horizontalAdvance(caption)));
    FolderLabel->setToolTip(folder);

    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setFont(lab::songFont(9));
    StateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StateLabel->setGeometry(lab::formRect(135, 2055, 3420, 225));
    ShowSealState();
}

void Form1::ShowSealState()
{
    // A scramble.ini that cannot be read stops the run that needs it, not this line.
    try {
        const quint8 key = lab::LoadScrambleKey(QString());
        StateLabel->setText(lab::scramble::SealStateText(lab::scramble::CountSealState(key)));
    } catch (const std::exception &) {
        StateLabel->setText(QStringLiteral("状态：无法判断"));
    }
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
        ShowSealState();
        Command1->setEnabled(true);
    });
}

} // namespace textseal
