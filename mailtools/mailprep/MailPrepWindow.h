#pragma once

#include "FolderBar.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace lab::mail {

// The window that prepares the mail folders ("Form1"): two hints, the button that starts and,
// under them, the folder it prepares.
class MailPrepWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("考生邮件文件夹准备");

    explicit MailPrepWindow(QString appFolder, QWidget *parent = nullptr);
    ~MailPrepWindow() override;

    // Click of Command1.
    void PrepareMailFolders();
    // Runs in the middle of PrepareMailFolders, while the button is busy (for tests).
    void setRunProbe(std::function<void()> probe) { m_runProbe = std::move(probe); }

    QLabel *Label2;
    QLabel *Label1;
    QPushButton *Command1;
    std::unique_ptr<FolderBar> folderBar;

    const QString &appFolder() const { return folderBar->folder(); }

private:
    std::function<void()> m_runProbe;
};

} // namespace lab::mail
