#pragma once

#include "FolderBar.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace lab::check {

// The window of the theory grader ("Form1"): one label, the button that grades the exam and,
// under them, the folder it grades.
class GraderWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("理论阅卷");
    static inline const QString Label1Text = QStringLiteral(
        "批阅理论题，需要将考生RAR文件解开到result文件夹，并将邮件文件夹复制到result文件夹");
    static inline const QString Command1Caption = QStringLiteral("阅卷");
    // The note under a failure that stopped the grading.
    static inline const QString VerifyHintText =
        QStringLiteral("运行 check --verify 可一次列出所有有问题的答卷文件夹（不改动任何文件）");

    explicit GraderWindow(QString appFolder, QWidget *parent = nullptr);
    ~GraderWindow() override;

    QLabel *Label1;
    QPushButton *Command1;
    std::unique_ptr<FolderBar> folderBar;

    // The Click event of Command1.
    void RunGrading();

    const QString &appFolder() const { return folderBar->folder(); }
};

} // namespace lab::check
