#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace questionpack {

inline const QString Form1Caption = QStringLiteral("FileSealer");
inline const QString Command1Caption = QStringLiteral("转换");

class Form1 : public QWidget
{
public:
    explicit Form1(QString appFolder, QWidget *parent = nullptr);

    // Click of Command1. The button keeps its caption and stays enabled.
    void PackQuestions();

    QLabel *Label1;
    QPushButton *Command1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_appFolder;
    bool m_placed = false;
};

} // namespace questionpack
