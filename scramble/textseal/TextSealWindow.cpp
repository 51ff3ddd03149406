#include "TextSealWindow.h"

#include "FormUi.h"
#include "ResultLabel.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"
#include "SealState.h"
#include "ToolRunner.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace lab::scramble {

TextSealWindow::TextSealWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, 3690, 2280);
    setFont(songFont(15.75));

    Label7 = makeLabel(this, "Label7", QStringLiteral("对当前文件夹中的*.txt文件进行加密转换"),
                       formRect(555, 240, 2580, 915), 14.25);
    Label7->setWordWrap(true);

    Label1 = makeLabel(this, "Label1", QString(), formRect(555, 1200, 2580, 345));

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(1170, 1620, 1425, 420),
                          [this] { SealTextFiles(); });

    // Two small lines in the margins above the caption and below the button.
    FolderLabel = makeLabel(this, "FolderLabel", QString(), formRect(135, 15, 3420, 225), 9);
    // A label's usual alignment: one line, centred from top to bottom.
    FolderLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    const QString caption = QStringLiteral("文件夹：");
    const QFontMetrics metrics(FolderLabel->font());
    FolderLabel->setText(
        caption + metrics.elidedText(folder, Qt::ElideMiddle,
                                     FolderLabel->width() - metrics.horizontalAdvance(caption)));
    FolderLabel->setToolTip(folder);

    StateLabel = makeLabel(this, "StateLabel", QString(), formRect(135, 2055, 3420, 225), 9);
    StateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ShowSealState();
    centreOnFirstShow(this);
}

void TextSealWindow::ShowSealState()
{
    // A scramble.ini that cannot be read stops the run that needs it, not this line.
    try {
        const quint8 key = LoadScrambleKey(QString());
        StateLabel->setText(SealStateText(CountSealState(key)));
    } catch (const std::exception &) {
        StateLabel->setText(QStringLiteral("状态：无法判断"));
    }
}

void TextSealWindow::SealTextFiles()
{
    guarded(this, [this] {
        Command1->setEnabled(false);
        SealCount before;
        const int count = scramble::SealTextFiles(
            LoadScrambleKey(QString()), [] { yieldOnce(); }, &before);
        // "转换了N个文件" and whether it sealed or restored them, on the label's one line.
        showFittedLine(Label1, SealResultText(count, before));
        ShowSealState();
        Command1->setEnabled(true);
    });
}

} // namespace lab::scramble
