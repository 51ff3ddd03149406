#include "Form1.h"

#include "FormUi.h"
#include "LineControl.h"
#include "ServerConstants.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace server {

using namespace lab::server;

namespace {

// The grey of the list, the panel and the log.
const QColor PanelGrey(224, 224, 224);
const QColor LineWhite(255, 255, 255);
const QColor LineGrey(128, 128, 128);

// Separator lines: at the left edge, between list and panel, at the right edge.
constexpr std::array<int, 3> WhiteLineLefts{135, 5100, 10020};
constexpr int GreyLineOffset = 15;
constexpr int LineTop = 800;
constexpr int LineBottom = 9500;

constexpr qreal LabelPoints = 10.5;
constexpr qreal ControlPoints = 9;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QRect rect)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(lab::songFont(LabelPoints));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(rect);
    return label;
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect rect)
{
    auto *button = new WrappingButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(lab::songFont(ControlPoints));
    button->setGeometry(rect);
    // Return and Enter press the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

} // namespace

WrappingButton::WrappingButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
}

void WrappingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWrapAnywhere, text());
}

Form1::Form1(ConsoleSettings settings, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    lab::makeFixedWindow(this, WindowTitle, 10170, 10620, false);
    setFont(lab::songFont(ControlPoints));

    Label1 = makeLabel(this, "Label1", ColumnHeads, lab::formRect(420, 330, 4305, 285));

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(lab::formRect(345, 615, 4560, 9060));
    List1->setFocusPolicy(Qt::StrongFocus);
    setBackground(List1, PanelGrey);

    Label2 = makeLabel(this, "Label2", CountCaption, lab::formRect(405, 9795, 1095, 255));
    Label3 = makeLabel(this, "Label3", QString(), lab::formRect(1455, 9795, 1155, 315));
    Label4 = makeLabel(this, "Label4", LogTitle, lab::formRect(7215, 330, 960, 240));

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(lab::formRect(5280, 600, 4560, 9075));
    Picture1->setFocusPolicy(Qt::StrongFocus);
    setBackground(Picture1, PanelGrey);

    Text1 = new QPlainTextEdit(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(lab::formRect(-45, -15, 3720, 8985));
    Text1->setFrameShape(QFrame::NoFrame);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the buttons rather than typing a tab into the log.
    Text1->setTabChangesFocus(true);
    setBackground(Text1, PanelGrey);

    Command1 =
        makeButton(Picture1, "Command1", PrepareCaption, lab::formRect(3885, 1800, 405, 1200));
    Command2 = makeButton(Picture1, "Command2", StartCaption, lab::formRect(3885, 3810, 405, 1200));
    Command3 = makeButton(Picture1, "Command3", ExitCaption, lab::formRect(3870, 5820, 405, 1200));

    Label5 = makeLabel(this, "Label5", PrefixHint, lab::formRect(5265, 9795, 4635, 330));

    for (size_t i = 0; i < WhiteLineLefts.size(); ++i) {
        const int white = WhiteLineLefts[i];
        const int grey = white + GreyLineOffset;
        Line2[i] = new lab::LineControl(this, QStringLiteral("Line2"), white, LineTop, white,
                                        LineBottom, 1, LineWhite);
        // Right beside the white line, also where the form is drawn smaller and the two would
        // round to the same pixel.
        const int gap = std::max(1, lab::twipsToPixels(grey) - lab::twipsToPixels(white));
        Line1[i] = new lab::LineControl(this, QStringLiteral("Line1"),
                                        Line2[i]->line().translated(gap, 0), 1, LineGrey);
    }

    QWidget::setTabOrder(List1, Picture1);
    QWidget::setTabOrder(Picture1, Text1);
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, Command2);
    QWidget::setTabOrder(Command2, Command3);
    List1->setFocus();

    m_console = std::make_unique<Console>(this, std::move(settings));
    m_console->setGuard([this](const std::function<void()> &body) { lab::guarded(this, body); });
    connect(Command1, &QPushButton::clicked, this,
            [this] { m_console->handle([this] { m_console->PrepareExam(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { m_console->handle([this] { m_console->DispatchStart(); }); });
    connect(Command3, &QPushButton::clicked, this,
            [this] { m_console->handle([this] { m_console->ExitConsole(); }); });
}

Form1::~Form1() = default;

void Form1::load()
{
    m_console->handle([this] { m_console->StartConsole(); });
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window is shown; place it again with its real width.
    if (!std::exchange(m_shown, true)) {
        placeWindow();
        List1->setFocus();
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The window has no close button; a close request that still comes (a key of the window
    // manager, say) is the confirmed exit of "退出系统", never an unasked end of the console.
    event->ignore();
    m_console->handle([this] { m_console->ExitConsole(); });
}

void Form1::placeWindow()
{
    lab::placeTopCentered(this);
}

void Form1::addListLine(const QString &line)
{
    List1->insertItem(sortedInsertIndex(*this, line), line);
}

int Form1::listCount() const
{
    return List1->count();
}

QString Form1::listLine(int index) const
{
    return List1->item(index)->text();
}

void Form1::removeListLine(int index)
{
    delete List1->takeItem(index);
}

void Form1::clearList()
{
    List1->clear();
}

void Form1::setCountText(const QString &text)
{
    Label3->setText(text);
}

// The text box keeps its lines apart by paragraphs; the log's own text ends them in CR LF.
QString Form1::logText() const
{
    return Text1->toPlainText().replace(QLatin1Char('\n'), LineEnd);
}

void Form1::setLogText(const QString &text)
{
    Text1->setPlainText(QString(text).replace(LineEnd, QStringLiteral("\n")));
    Text1->moveCursor(QTextCursor::End);
}

void Form1::setStartEnabled(bool enabled)
{
    // The toolkit would move the focus on to "退出系统" when it disables the button that has
    // it, and a key meant for "开始考试" would then ask to exit. The focus rests nowhere while
    // the button is disabled and comes back to it as soon as it is enabled again.
    if (!enabled && focusWidget() == Command2) {
        m_startHadFocus = true;
        Command2->clearFocus();
    }
    Command2->setEnabled(enabled);
    if (enabled && std::exchange(m_startHadFocus, false))
        Command2->setFocus();
}

void Form1::focusStart()
{
    Command2->setFocus();
}

bool Form1::confirm(const QString &question)
{
    if (m_confirmHandler)
        return m_confirmHandler(question);
    QMessageBox box(QMessageBox::Warning, ConfirmTitle, question,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void Form1::endProgram()
{
    if (m_endHandler) {
        m_endHandler();
        return;
    }
    hide();
    QCoreApplication::exit(0);
}

} // namespace server
