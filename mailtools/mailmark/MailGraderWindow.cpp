#include "MailGraderWindow.h"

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

namespace lab::mail {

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

MailGraderWindow::MailGraderWindow(QString appFolder, QWidget *parent)
    : QWidget(parent), m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("Form1"));
    makeSizableWindow(this, Title, ClientWidth, ClientHeight);
    setFont(songFont(9));

    Command1 = makeButton(this, "Command1", GradeCaption, formRect(1785, 210, 1845, 495),
                          [this] { GradeMails(); });

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(formRect(NotesLeft, NotesTop, NotesWidth, NotesHeight));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_showMessage = [this](const QString &text) { showClosingMessage(this, text); };
    centreOnFirstShow(this);
}

void MailGraderWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The right and bottom margins of the opening layout stay; at the opening size this is
    // exactly the box's own geometry.
    const QRect opening = formRect(NotesLeft, NotesTop, NotesWidth, NotesHeight);
    const QSize client = formSize(ClientWidth, ClientHeight);
    Text1->setGeometry(opening.x(), opening.y(),
                       std::max(0, width() - (client.width() - opening.width())),
                       std::max(0, height() - (client.height() - opening.height())));
}

void MailGraderWindow::appendNote(const QString &note)
{
    // Appended after whatever the box holds, also text typed into it; CR LF ends each note.
    QTextCursor cursor = Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(note + QStringLiteral("\r\n"));
}

void MailGraderWindow::GradeMails()
{
    guarded(this, [this] {
        BusyButton busy(Command1, GradeCaption, BusyButton::Order::DisableFirst);
        busy.begin();
        mail::GradeMails(m_appFolder, [this](const QString &note) { appendNote(note); });
        m_showMessage(GradingDoneText);
        busy.end();
    });
}

} // namespace lab::mail
