#pragma once

#include "FolderBar.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace lab::scramble {

// The window that seals or unseals the text files of a folder ("Form1"); works on the
// current folder of the process, which the folder line above the caption shows and changes.
class TextSealWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("文本文件加密转换");
    static inline const QString Command1Caption = QStringLiteral("转换");

    explicit TextSealWindow(QWidget *parent = nullptr);
    ~TextSealWindow() override;

    // Click of Command1: only disables and enables the button around the run.
    void SealTextFiles();

    QLabel *Label7;
    QLabel *Label1;
    QPushButton *Command1;
    // The folder the tool works in (shortened in the middle when long; whole in the tooltip)
    // with the button that chooses another, above the caption, and whether its text files are
    // now sealed or plain below the button.
    std::unique_ptr<FolderBar> folderBar;
    QLabel *FolderLabel;
    QLabel *StateLabel;

    // Shows the state of the folder's text files anew.
    void ShowSealState();
};

} // namespace lab::scramble
