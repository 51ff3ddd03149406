#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace textseal {

inline const QString Form1Caption = QStringLiteral("FileSealer");
inline const QString Command1Caption = QStringLiteral("转换");

// Works on the current folder of the process.
class Form1 : public QWidget
{
public:
    explicit Form1(QWidget *parent = nullptr);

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};

} // namespace textseal
