#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lab::check {

// The window of the theory grader: one label and the button that grades the exam.
class Form1 : public QWidget
{
public:
    explicit Form1(QString appFolder, QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *Command1;

    // The Click event of Command1.
    void RunGrading();

private:
    QString m_appFolder;
};

} // namespace lab::check
