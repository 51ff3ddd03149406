#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace mailprep {

inline const QString Form1Caption = QStringLiteral("Form1");

class Form1 : public QWidget
{
public:
    explicit Form1(QString appFolder, QWidget *parent = nullptr);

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

} // namespace mailprep
