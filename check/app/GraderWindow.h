#pragma once

#include "FolderBar.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace lab::check {

class AnswerFolderFailure;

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
    static inline const QString VerifyHintText = QStringLiteral(
        "考试日窗口（examlab）的“试运行”可一次列出所有有问题的答卷文件夹（不改动任何文件）");

    // The question when an answer folder stops the run (%1: the folder), and its buttons.
    static inline const QString SkipQuestionText = QStringLiteral(
        "答卷文件夹 %1 无法批阅。跳过这名考生，继续批阅其他考生吗？跳过的考生不写入 "
        "check.xls，列在 check.xlsx 的“未批阅”表中，可以之后查看原始答卷、手工批阅。");
    static inline const QString SkipButtonCaption = QStringLiteral("跳过并继续");
    static inline const QString StopButtonCaption = QStringLiteral("停止阅卷");

    explicit GraderWindow(QString appFolder, QWidget *parent = nullptr);
    ~GraderWindow() override;

    QLabel *Label1;
    QPushButton *Command1;
    std::unique_ptr<FolderBar> folderBar;

    // The Click event of Command1.
    void RunGrading();

    const QString &appFolder() const { return folderBar->folder(); }

private:
    // Asks whether to pass over the answer folder that stopped the run; true when so.
    bool offerToSkip(const AnswerFolderFailure &failure);
};

} // namespace lab::check
