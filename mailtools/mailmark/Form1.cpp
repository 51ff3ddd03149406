#include "Form1.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "MailMark.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace mailmark {

namespace {

// The client area and the notes box as the window opens, in form units.
constexpr int ClientWidth = 5460;
constexpr int ClientHeight = 6180;
constexpr int NotesLeft = 435;
constexpr int NotesTop = 930;
constexpr int NotesWidth = 4590;
constexpr int NotesHeight = 4740;

void showClosingMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

} // namespace

Form1::Form1(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    lab::makeSizableWindow(this, Form1Caption, ClientWidth, ClientHeight);
    setFont(lab::songFont(9));

    Command1 = new QPushButton(lab::mail::GradeCaption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(lab::formRect(1785, 210, 1845, 495));
    // Return and Enter press the button that has the focus, as Space does.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { GradeMails(); });

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(lab::formRect(NotesLeft, NotesTop, NotesWidth, NotesHeight));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_showMessage = [this](const QString &text) { showClosingMessage(this, text); };
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window is shown; centred with it, title bar included.
    if (!std::exchange(m_placed, true))
        lab::placeCentered(this);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The right and bottom margins of the opening layout stay; at the opening size this is
    // exactly the box's own geometry.
    const QRect opening = lab::formRect(NotesLeft, NotesTop, NotesWidth, NotesHeight);
    const QSize client = lab::formSize(ClientWidth, ClientHeight);
    Text1->setGeometry(opening.x(), opening.y(),
                       std::max(0, width() - (client.width() - opening.width())),
                       std::max(0, height() - (client.height() - opening.height())));
}

void Form1::appendNote(const QString &note)
{
    // Appended after whatever the box holds, also text typed into it; CR LF ends each note.
    QTextCursor cursor = Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(note + QStringLiteral("\r\n"));
}

void Form1::GradeMails()
{
    lab::guarded(this, [this] {
        lab::BusyButton busy(Command1, lab::mail::GradeCaption,
                             lab::BusyButton::Order::DisableFirst);
        busy.begin();
        lab::mail::GradeMails(m_appFolder, [this](const QString &note) { appendNote(note); });
        m_showMessage(lab::mail::GradingDoneText);
        busy.end();
    });
}

} // namespace mailmark
