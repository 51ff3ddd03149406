#include "MailGraderWindow.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "MailMark.h"
#include "MailWorkbook.h"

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
constexpr int ClientHeight = 6180 + FolderStripHeight;
constexpr int NotesLeft = 435;
constexpr int NotesTop = 930;
constexpr int NotesWidth = 4590;
constexpr int NotesHeight = 4740;

// The folder line keeps the bottom of the window, under the notes box.
constexpr int FolderLeft = 435;
constexpr int FolderBelowNotes = 120;

void showClosingMessage(QWidget *parent, const QString &text)
{
    // As wide as its title needs: a box as narrow as its short text showed one letter of it.
    makeToolBox(parent, QMessageBox::NoIcon, text)->exec();
}

} // namespace

MailGraderWindow::MailGraderWindow(QString appFolder, QWidget *parent) : QWidget(parent)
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

    folderBar =
        std::make_unique<FolderBar>(this, QStringLiteral("mailmark"), std::move(appFolder),
                                    QRect(FolderLeft, NotesTop + NotesHeight + FolderBelowNotes,
                                          NotesWidth, FolderStripHeight - 60));

    m_showMessage = [this](const QString &text) { showClosingMessage(this, text); };
    centreOnFirstShow(this);
}

MailGraderWindow::~MailGraderWindow() = default;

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
    if (folderBar) {
        const QRect strip = formRect(FolderLeft, NotesTop + NotesHeight + FolderBelowNotes,
                                     NotesWidth, FolderStripHeight - 60);
        folderBar->setGeometry(QRect(strip.x(), strip.y() + height() - client.height(),
                                     Text1->width(), strip.height()));
    }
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
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    // A sheet the spreadsheet program has open is replaced only when the person says so.
    if (!askToReplaceOpenSheets(this, resultSheets(appFolder())))
        return;
    guarded(this, [this] {
        BusyButton busy(Command1, GradeCaption, BusyButton::Order::DisableFirst);
        busy.begin();
        const MailGradingSummary summary =
            mail::GradeMails(appFolder(), [this](const QString &note) { appendNote(note); });
        // "批阅结束", then how many mails and where the sheets are.
        m_showMessage(gradingDoneLines(summary).join(QLatin1Char('\n')));
        busy.end();
    });
}

} // namespace lab::mail
