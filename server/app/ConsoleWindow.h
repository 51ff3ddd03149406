#pragma once

#include "Console.h"
#include "FolderBar.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace lab {
class LineControl;
}

namespace lab::server::web {
class WebService;
}

namespace lab::server {

// A command button whose caption wraps character by character, as the console's narrow,
// tall buttons show their four characters one above the other.
class WrappingButton : public QPushButton
{
public:
    WrappingButton(const QString &caption, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The console window "上机考试监控端": the login list on the left, the anomaly log and the
// three buttons on the right ("Form1"). All logic lives in Console.
class ConsoleWindow : public QWidget, public ConsoleView
{
public:
    explicit ConsoleWindow(ConsoleSettings settings, QWidget *parent = nullptr);
    ~ConsoleWindow() override;

    // Runs StartConsole, as the window's load does; false when it failed (after its box): the
    // console cannot run then, and the program ends. A failure after the start is shown in its
    // box, and the window stays.
    bool load();

    Console &console() { return *m_console; }

    // For tests: answers the "系统警示" questions instead of a message box, and replaces
    // the end of the program.
    void setConfirmHandler(std::function<bool(const QString &)> handler)
    {
        m_confirmHandler = std::move(handler);
    }
    void setEndHandler(std::function<void()> handler) { m_endHandler = std::move(handler); }

    // ConsoleView
    void placeWindow() override;
    void addListLine(const QString &line) override;
    int listCount() const override;
    QString listLine(int index) const override;
    void removeListLine(int index) override;
    void clearList() override;
    void setCountText(const QString &text) override;
    QString logText() const override;
    void setLogText(const QString &text) override;
    void setStartEnabled(bool enabled) override;
    void focusStart() override;
    bool confirm(const QString &question) override;
    void endProgram() override;

    QLabel *Label1;
    QListWidget *List1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QWidget *Picture1;
    QPlainTextEdit *Text1;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QLabel *Label5;
    std::array<LineControl *, 3> Line1{};
    std::array<LineControl *, 3> Line2{};
    // The folder of server.ini and server.log, in the margin above the list; one chosen there
    // is used from the console's next start.
    std::unique_ptr<FolderBar> folderBar;

    // The page for phones, off unless web.ini or --web-port turns it on: called before
    // load(). It adds "手机查看" under the three buttons, which opens the box with the
    // address, its key and their QR code, and the address on the bottom row.
    void enableWeb(const QString &folder, std::optional<quint16> portOption);
    web::WebService *webService() const { return m_web.get(); }
    void showWebAddress();
    QPushButton *WebButton = nullptr;
    QLabel *WebLabel = nullptr;
    QPointer<QWidget> WebBox;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Console> m_console;
    std::unique_ptr<web::WebService> m_web;
    QString m_webProblem;
    std::function<bool(const QString &)> m_confirmHandler;
    std::function<void()> m_endHandler;
    // "开始考试" had the focus when it was disabled.
    bool m_startHadFocus = false;
    // Whether the last handler run through the guard ended normally.
    bool m_handled = true;
};

} // namespace lab::server
