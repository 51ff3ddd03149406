#pragma once

#include "FolderBar.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace lab {
class LineControl;
}

namespace lab::scramble {

// The window that turns the roster ks.txt into ks.db ("Form1"): what to save from the
// spreadsheet, its sample picture and the button that converts.
class RosterPackWindow : public QWidget
{
public:
    static inline const QString Title = QStringLiteral("考生名单转换");
    static inline const QString Command1Caption = QStringLiteral("转换");

    explicit RosterPackWindow(QString appFolder, QWidget *parent = nullptr);
    ~RosterPackWindow() override;

    // Click of Command1.
    void PackRoster();
    // Runs in the middle of PackRoster, while the button is busy (for tests).
    void setRunProbe(std::function<void()> probe) { m_runProbe = std::move(probe); }

    QLabel *Label1;
    QLabel *Picture1;
    lab::LineControl *Line1;
    lab::LineControl *Line2;
    lab::LineControl *Line3;
    QLabel *Label2;
    QPushButton *Command1;
    // What the last press wrote (the ks.db and how many roster lines), below the button.
    QLabel *ResultLabel;
    std::unique_ptr<FolderBar> folderBar;

    const QString &appFolder() const { return folderBar->folder(); }

private:
    std::function<void()> m_runProbe;
};

// The sample roster picture: a 263 x 85 spreadsheet fragment.
QPixmap samplePicture();

} // namespace lab::scramble
