#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace lab::mail {

// The window that prepares the mail folders ("Form1"): two hints and the button that starts.
class MailPrepWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("Form1");

    explicit MailPrepWindow(QString appFolder, QWidget *parent = nullptr);

    // Click of Command1.
    void PrepareMailFolders();
    // Runs in the middle of PrepareMailFolders, while the button is busy (for tests).
    void setRunProbe(std::function<void()> probe) { m_runProbe = std::move(probe); }

    QLabel *Label2;
    QLabel *Label1;
    QPushButton *Command1;

private:
    QString m_appFolder;
    std::function<void()> m_runProbe;
};

} // namespace lab::mail
