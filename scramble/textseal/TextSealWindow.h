#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lab::scramble {

// The window that seals or unseals the text files of a folder ("Form1"); works on the
// current folder of the process.
class TextSealWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("FileSealer");
    static inline const QString Command1Caption = QStringLiteral("转换");

    explicit TextSealWindow(QWidget *parent = nullptr);

    // Click of Command1: only disables and enables the button around the run.
    void SealTextFiles();

    QLabel *Label7;
    QLabel *Label1;
    QPushButton *Command1;
    // The folder the tool works in (shortened in the middle when long; whole in the tooltip)
    // above the caption, and whether its text files are now sealed or plain below the button.
    QLabel *FolderLabel;
    QLabel *StateLabel;

    // Shows the state of the folder's text files anew.
    void ShowSealState();
};

} // namespace lab::scramble
