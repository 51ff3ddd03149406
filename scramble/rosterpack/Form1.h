#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace lab {
class LineControl;
}

namespace rosterpack {

inline const QString Form1Caption = QStringLiteral("RollPacker");
inline const QString Command1Caption = QStringLiteral("转换");

class Form1 : public QWidget
{
public:
    explicit Form1(QString appFolder, QWidget *parent = nullptr);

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

private:
    QString m_appFolder;
    std::function<void()> m_runProbe;
};

// The sample roster picture: a 263 x 85 spreadsheet fragment.
QPixmap samplePicture();

} // namespace rosterpack
