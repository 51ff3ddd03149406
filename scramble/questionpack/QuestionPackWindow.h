#pragma once

#include "FolderBar.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace lab::scramble {

// The window that turns question1-4.txt into question?.sys ("Form1"): one line and the
// button that converts.
class QuestionPackWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("试题转换");
    static inline const QString Command1Caption = QStringLiteral("转换");

    explicit QuestionPackWindow(QString appFolder, QWidget *parent = nullptr);
    ~QuestionPackWindow() override;

    // Click of Command1. The button keeps its caption and stays enabled.
    void PackQuestions();

    QLabel *Label1;
    QPushButton *Command1;
    // What the last press wrote (the four .sys, the empty ones named), below the button.
    QLabel *ResultLabel;
    std::unique_ptr<FolderBar> folderBar;

    const QString &appFolder() const { return folderBar->folder(); }

private:
};

} // namespace lab::scramble
