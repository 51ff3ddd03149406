#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace mailmark {

inline const QString Form1Caption = QStringLiteral("Form1");

class Form1 : public QWidget
{
public:
    explicit Form1(QString appFolder, QWidget *parent = nullptr);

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
    void showEvent(QShowEvent *event) override;
    // The notes box keeps its margins to the window's edges, so it grows with the window.
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendNote(const QString &note);

    QString m_appFolder;
    std::function<void(const QString &)> m_showMessage;
    bool m_placed = false;
};

} // namespace mailmark
