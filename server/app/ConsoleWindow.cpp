#include "ConsoleWindow.h"

#include "FormUi.h"
#include "LineControl.h"
#include "QrCode.h"
#include "ServerConstants.h"
#include "WebService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab::server {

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

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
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

ConsoleWindow::ConsoleWindow(ConsoleSettings settings, QWidget *parent) : QWidget(parent)
{
    const QString folder = settings.folder;
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, WindowTitle, 10170, 10620, false);
    setFont(songFont(ControlPoints));

    Label1 = makeLabel(this, "Label1", ColumnHeads, formRect(420, 330, 4305, 285), LabelPoints);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(formRect(345, 615, 4560, 9060));
    List1->setFocusPolicy(Qt::StrongFocus);
    setBackground(List1, PanelGrey);

    Label2 = makeLabel(this, "Label2", CountCaption, formRect(405, 9795, 1095, 255), LabelPoints);
    Label3 = makeLabel(this, "Label3", QString(), formRect(1455, 9795, 1155, 315), LabelPoints);
    Label4 = makeLabel(this, "Label4", LogTitle, formRect(7215, 330, 960, 240), LabelPoints);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(formRect(5280, 600, 4560, 9075));
    Picture1->setFocusPolicy(Qt::StrongFocus);
    setBackground(Picture1, PanelGrey);

    Text1 = new QPlainTextEdit(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(formRect(-45, -15, 3720, 8985));
    Text1->setFrameShape(QFrame::NoFrame);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the buttons rather than typing a tab into the log.
    Text1->setTabChangesFocus(true);
    setBackground(Text1, PanelGrey);

    Command1 = setUpButton(new WrappingButton(PrepareCaption, Picture1), "Command1",
                           formRect(3885, 1800, 405, 1200),
                           [this] { m_console->handle([this] { m_console->PrepareExam(); }); });
    Command2 = setUpButton(new WrappingButton(StartCaption, Picture1), "Command2",
                           formRect(3885, 3810, 405, 1200),
                           [this] { m_console->handle([this] { m_console->DispatchStart(); }); });
    Command3 = setUpButton(new WrappingButton(ExitCaption, Picture1), "Command3",
                           formRect(3870, 5820, 405, 1200),
                           [this] { m_console->handle([this] { m_console->ExitConsole(); }); });

    Label5 = makeLabel(this, "Label5", PrefixHint, formRect(5265, 9795, 4635, 330), LabelPoints);

    for (size_t i = 0; i < WhiteLineLefts.size(); ++i) {
        const int white = WhiteLineLefts[i];
        const int grey = white + GreyLineOffset;
        Line2[i] = new LineControl(this, QStringLiteral("Line2"), white, LineTop, white, LineBottom,
                                   1, LineWhite);
        // Right beside the white line, also where the form is drawn smaller and the two would
        // round to the same pixel.
        const int gap = std::max(1, twipsToPixels(grey) - twipsToPixels(white));
        Line1[i] = new LineControl(this, QStringLiteral("Line1"),
                                   Line2[i]->line().translated(gap, 0), 1, LineGrey);
    }

    QWidget::setTabOrder(List1, Picture1);
    QWidget::setTabOrder(Picture1, Text1);
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, Command2);
    QWidget::setTabOrder(Command2, Command3);
    List1->setFocus();

    folderBar = std::make_unique<FolderBar>(this, QStringLiteral("server"), folder,
                                            QRect(420, 30, 9480, 270));
    // The listener and the list stay with the folder the console started on.
    folderBar->button->setToolTip(
        QStringLiteral("选择 server.ini 所在的文件夹（监控端下次启动时使用）"));
    folderBar->setChangedHandler([this, folder](const QString &chosen) {
        folderBar->setFolder(folder, false);
        if (chosen == folder)
            return;
        const std::unique_ptr<QMessageBox> box = makeToolBox(
            this, QMessageBox::Information,
            QStringLiteral("监控端下次启动时使用文件夹 %1。\n本次运行仍使用 %2，登录名单不变。")
                .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(folder)));
        showToolBox(*box);
    });

    QWidget::setTabOrder(Command3, folderBar->button);

    m_console = std::make_unique<Console>(this, std::move(settings));
    m_console->setGuard(
        [this](const std::function<void()> &body) { m_handled = guarded(this, body); });
    // The frame is known only once the window is shown; placed again then with its real width.
    onFirstShow(this, [this] {
        placeWindow();
        List1->setFocus();
    });
}

ConsoleWindow::~ConsoleWindow() = default;

// The page for phones.
void ConsoleWindow::enableWeb(const QString &folder, std::optional<quint16> portOption)
{
    const web::WebConfig config = web::readWebConfig(folder, portOption);
    if (!config.enabled && config.problem.isEmpty())
        return;
    WebButton = setUpButton(new WrappingButton(u"手机查看"_s, Picture1), "WebButton",
                            formRect(3885, 7830, 405, 1200), [this] { showWebAddress(); });
    QWidget::setTabOrder(Command3, WebButton);
    WebLabel =
        makeLabel(this, "WebLabel", QString(), formRect(2700, 9810, 2500, 255), ControlPoints);
    if (!config.enabled) {
        m_webProblem = u"网页查看未开启：%1"_s.arg(config.problem);
        WebLabel->setText(u"手机查看未开启"_s);
        WebLabel->setToolTip(m_webProblem);
        QString failure;
        m_console->auditLog().append(QDateTime::currentDateTime(), m_webProblem, &failure);
        return;
    }
    m_web = std::make_unique<web::WebService>(m_console.get(), folder);
    if (!m_web->start(config.port)) {
        m_webProblem = m_web->error();
        WebLabel->setText(u"手机查看未开启"_s);
        WebLabel->setToolTip(m_webProblem);
        return;
    }
    const QString address = m_web->address();
    WebLabel->setText(u"手机 "_s + address.mid(7).chopped(1));
    WebLabel->setToolTip(address);
}

void ConsoleWindow::showWebAddress()
{
    if (WebBox) {
        WebBox->raise();
        WebBox->activateWindow();
        return;
    }
    auto *box = new QDialog(this);
    box->setObjectName(u"WebBox"_s);
    box->setWindowTitle(u"手机查看"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(box);
    if (m_web && m_web->isRunning()) {
        const QString address = m_web->addressWithKey();
        auto *code = new QLabel(box);
        code->setObjectName(u"WebCode"_s);
        code->setPixmap(QPixmap::fromImage(web::qrImage(web::qrEncode(address.toUtf8()), 5)));
        code->setAlignment(Qt::AlignCenter);
        layout->addWidget(code);
        auto *text = new QLabel(address, box);
        text->setObjectName(u"WebAddress"_s);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        layout->addWidget(new QLabel(u"用手机扫描二维码，在考场中随时查看每个座位的登录和通知。\n"
                                     u"网址中含有本次启动的密钥，只给监考老师；"
                                     u"监控端每次启动都换新的密钥。"_s,
                                     box));
    } else {
        auto *text = new QLabel(m_webProblem, box);
        text->setObjectName(u"WebAddress"_s);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    auto *close = new QPushButton(u"关闭"_s, box);
    connect(close, &QPushButton::clicked, box, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignCenter);
    WebBox = box;
    box->show();
}

bool ConsoleWindow::load()
{
    m_handled = true;
    m_console->handle([this] { m_console->StartConsole(); });
    return m_handled;
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    // The window has no close button; a close request that still comes (a key of the window
    // manager, say) is the confirmed exit of "退出系统", never an unasked end of the console.
    event->ignore();
    m_console->handle([this] { m_console->ExitConsole(); });
}

void ConsoleWindow::placeWindow()
{
    placeTopCentered(this);
}

void ConsoleWindow::addListLine(const QString &line)
{
    List1->insertItem(sortedInsertIndex(*this, line), line);
}

int ConsoleWindow::listCount() const
{
    return List1->count();
}

QString ConsoleWindow::listLine(int index) const
{
    return List1->item(index)->text();
}

void ConsoleWindow::removeListLine(int index)
{
    delete List1->takeItem(index);
}

void ConsoleWindow::clearList()
{
    List1->clear();
}

void ConsoleWindow::setCountText(const QString &text)
{
    Label3->setText(text);
}

// The text box keeps its lines apart by paragraphs; the log's own text ends them in CR LF.
QString ConsoleWindow::logText() const
{
    return Text1->toPlainText().replace(QLatin1Char('\n'), LineEnd);
}

void ConsoleWindow::setLogText(const QString &text)
{
    Text1->setPlainText(QString(text).replace(LineEnd, QStringLiteral("\n")));
    Text1->moveCursor(QTextCursor::End);
}

void ConsoleWindow::setStartEnabled(bool enabled)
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

void ConsoleWindow::focusStart()
{
    Command2->setFocus();
}

bool ConsoleWindow::confirm(const QString &question)
{
    if (m_confirmHandler)
        return m_confirmHandler(question);
    QMessageBox box(QMessageBox::Warning, ConfirmTitle, question,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    fitTitle(box);
    return box.exec() == QMessageBox::Ok;
}

void ConsoleWindow::endProgram()
{
    if (m_endHandler) {
        m_endHandler();
        return;
    }
    hide();
    QCoreApplication::exit(0);
}

} // namespace lab::server
