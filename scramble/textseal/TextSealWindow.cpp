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
#include <QScopeGuard>

namespace lab::scramble {

TextSealWindow::TextSealWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    constexpr int FormHeight = 2280;
    makeFixedWindow(this, Title, 3690, FormHeight + FolderStripHeight);
    setFont(songFont(15.75));

    Label7 = makeLabel(this, "Label7", QStringLiteral("对当前文件夹中的*.txt文件进行加密转换"),
                       formRect(555, 240, 2580, 915), 14.25);
    Label7->setWordWrap(true);

    Label1 = makeLabel(this, "Label1", QString(), formRect(555, 1200, 2580, 345));

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(1170, 1620, 1425, 420),
                          [this] { SealTextFiles(); });

    // The folder in a strip below the form, as in the other windows: the margin above the
    // caption is too low for the button's caption in every accepted font.
    folderBar = std::make_unique<FolderBar>(this, QStringLiteral("textseal"), QDir::currentPath(),
                                            QRect(135, FormHeight, 3420, FolderStripHeight - 60));
    FolderLabel = folderBar->label;
    // Another folder is entered at once; its state shows.
    folderBar->setChangedHandler([this](const QString &folder) {
        guarded(this, [&] { EnterSealFolder(folder, true); });
        folderBar->setFolder(QDir::currentPath(), false);
        ShowSealState();
    });

    StateLabel = makeLabel(this, "StateLabel", QString(), formRect(135, 2055, 3420, 225), 9);
    StateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ShowSealState();
    centreOnFirstShow(this);
}

TextSealWindow::~TextSealWindow() = default;

void TextSealWindow::ShowSealState()
{
    if (folderBar->folder().isEmpty()) {
        StateLabel->setText(QString());
        return;
    }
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
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    guarded(this, [this] {
        Command1->setEnabled(false);
        // A failure leaves the button as before the press.
        const auto enable = qScopeGuard([this] { Command1->setEnabled(true); });
        SealCount before;
        const int count = scramble::SealTextFiles(
            LoadScrambleKey(QString()), [] { yieldOnce(); }, &before);
        // "转换了N个文件" and whether it sealed or restored them, on the label's one line.
        showFittedLine(Label1, SealResultText(count, before));
        ShowSealState();
    });
}

} // namespace lab::scramble
