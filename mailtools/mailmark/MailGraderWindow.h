#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace lab::mail {

// The window of the mail grader ("Form1"): the button that grades the mails and the box of
// the notes the grading leaves.
class MailGraderWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("Form1");

    explicit MailGraderWindow(QString appFolder, QWidget *parent = nullptr);

    // Click of Command1.
    void GradeMails();
    // Replaces the modal closing message box (for tests); it gets the box's text.
    void setMessageBox(std::function<void(const QString &)> show)
    {
        m_showMessage = std::move(show);
    }

    QPushButton *Command1;
    QPlainTextEdit *Text1;

protected:
    // The notes box keeps its margins to the window's edges, so it grows with the window.
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendNote(const QString &note);

    QString m_appFolder;
    std::function<void(const QString &)> m_showMessage;
};

} // namespace lab::mail
