#pragma once

#include "FolderBar.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace lab::mail {

// The window of the mail grader ("Form1"): the button that grades the mails, the box of the
// notes the grading leaves and, under it, the folder it grades.
class MailGraderWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("邮件内容批阅");

    explicit MailGraderWindow(QString appFolder, QWidget *parent = nullptr);
    ~MailGraderWindow() override;

    // Click of Command1.
    void GradeMails();
    // Replaces the modal closing message box (for tests); it gets the box's text.
    void setMessageBox(std::function<void(const QString &)> show)
    {
        m_showMessage = std::move(show);
    }

    QPushButton *Command1;
    QPlainTextEdit *Text1;
    std::unique_ptr<FolderBar> folderBar;

    const QString &appFolder() const { return folderBar->folder(); }

protected:
    // The notes box keeps its margins to the window's edges, so it grows with the window.
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendNote(const QString &note);

    std::function<void(const QString &)> m_showMessage;
};

} // namespace lab::mail
