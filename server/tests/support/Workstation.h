#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A simulated exam workstation at its own loopback address 127.0.0.N: it sends login
// messages to the console and listens for the start notice.
class Workstation : public QObject
{
    Q_OBJECT
public:
    explicit Workstation(int hostNumber, QObject *parent = nullptr);
    ~Workstation() override;

    QHostAddress address() const { return m_address; }
    QString addressText() const { return m_address.toString(); }

    // Listens for notices on this workstation's address, instead of any port it listened on
    // before; false when the port is taken there.
    bool listenForNotice(quint16 port);
    // Lets every one of `stations` listen for notices on one port number, free at each of
    // their addresses (other programs may hold one of them); 0 when none was found.
    static quint16 listenOnOnePort(const QList<Workstation *> &stations);
    quint16 noticePort() const;

    // The login message as the workstation program writes it, in the ANSI code page.
    static QByteArray loginMessage(const QString &examNumber, const QString &name,
                                   const QString &address);
    QByteArray loginMessage(const QString &examNumber, const QString &name) const
    {
        return loginMessage(examNumber, name, addressText());
    }

    // Opens a login connection from this workstation's address; null when it cannot connect.
    QTcpSocket *openLogin(quint16 consolePort);

    struct Notice
    {
        QByteArray received;
        bool closedByConsole = false;
    };
    // One entry per notice connection the console opened to this workstation.
    const QList<std::shared_ptr<Notice>> &notices() const { return m_notices; }
    // Runs when a notice connection has been accepted, inside whatever yield delivers it.
    std::function<void()> onNoticeConnection;

    // The most notice connections open at once, over all workstations, counted from the
    // workstations' side with the console's closes seen by the kernel.
    static int maxOpenNotices();
    static void resetNoticeCount();

private:
    void acceptNotices();

    QHostAddress m_address;
    QTcpServer *m_noticeServer = nullptr;
    QList<std::shared_ptr<Notice>> m_notices;
};
