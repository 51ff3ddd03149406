#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// Ports, limits, file names and every text the console shows, in one place.
namespace lab::server {

inline constexpr quint16 LoginPort = 2000;
inline constexpr quint16 NoticePort = 2001;

inline constexpr int SocketCount = 10; // Winsock(0..9) and Winsock1(0..9)
inline constexpr int SlotCount = 200;  // LoginSlot 1..200
inline constexpr int ExamNumberLength = 6;
inline constexpr int PrefixLength = 2;
inline constexpr int NameStart = 8; // the seventh character is a separator nobody reads

// A login that has not been completed by this many bytes will never be one; it is dropped so
// that a peer cannot grow the console's memory without bound.
inline constexpr qsizetype MaxLoginMessageBytes = 512;

// How long a login connection may stay open without delivering a whole message. A
// workstation writes its message as soon as it is connected, so a connection still short of
// one after this long is stuck (a workstation hung mid-login, or a stray client) and would
// otherwise keep one of the ten login sockets from everyone else.
inline constexpr std::chrono::milliseconds LoginDeadline{10000};

// Connection requests taken off the listener wait here for a free login socket, oldest
// first. Beyond this many, further ones wait in the system's own queue of the listener, which
// holds up to ListenBacklog.
inline constexpr qsizetype WaitingLoginLimit = 256;
inline constexpr int ListenBacklog = 256;

// LoginLine columns: the name takes ten columns at two per character, the address eighteen.
inline constexpr int NameColumns = 10;
inline constexpr int AddressColumns = 18;
// Beyond those widths the fields are still kept apart by one space.
inline constexpr int OverflowGap = 1;

inline constexpr char ServerIniFile[] = "server.ini";
inline constexpr char ServerLogFile[] = "server.log";
inline constexpr char StartNotice[] = "OK";

inline const QString WindowTitle = QStringLiteral("上机考试监控端");
inline const QString ColumnHeads = QStringLiteral("考号    姓名     IP             登录时间");
inline const QString CountCaption = QStringLiteral("登录人数：");
inline const QString LogTitle = QStringLiteral("异常记录");
inline const QString PrepareCaption = QStringLiteral("考前准备");
inline const QString StartCaption = QStringLiteral("开始考试");
inline const QString ExitCaption = QStringLiteral("退出系统");
inline const QString PrefixHint = QStringLiteral("考试前正确设置server.ini文件中考号前两位数字");

inline const QString ConfirmTitle = QStringLiteral("系统警示");
inline const QString PrepareQuestion = QStringLiteral("确认要做考前准备吗？");
inline const QString ExitQuestion = QStringLiteral("确认退出监控服务器吗？");

inline const QString AnomalySuffix = QStringLiteral(" 网络故障，请重新登录");
// Logins the console does not register still leave a trace in the anomaly log, so that the
// operator can tell an examinee why the name is missing from the list.
inline const QString AddressMismatchSuffix = QStringLiteral(" 登录地址与来源不符，未登记");
inline const QString IncompleteSuffix = QStringLiteral(" 登录信息不完整，未登记");
inline const QString RegistryFullSuffix = QStringLiteral(" 登录人数已满，未登记");
inline const QString ControlCharacterSuffix = QStringLiteral(" 登录信息含控制字符，未登记");
// After the peer address of a login connection closed for want of a whole message.
inline const QString LoginTimeoutSuffix = QStringLiteral(" 登录超时未完成，连接已关闭");
// Shown in place of a control character (below 32, or 127) of a login that is logged.
inline const QString ControlMark = QStringLiteral("□"); // which GBK also holds
// Shown in the anomaly log when server.log cannot be written; the reason follows.
inline const QString AuditFailurePrefix = QStringLiteral("server.log 无法写入，事件未记录：");

// The events of server.log beside the anomaly lines, which it gets as the window shows them.
inline const QString AuditConsoleStarted = QStringLiteral("开始接受登录，考号前两位 %1");
inline const QString AuditLoginRegistered = QStringLiteral("登记 %1 %2 %3");
inline const QString AuditLoginAgain = QStringLiteral("再次登记 %1 %2 %3");
inline const QString AuditIdleClosed = QStringLiteral("%1 登录后连接未关闭，已关闭");
inline const QString AuditDispatchBegun = QStringLiteral("开始考试");
inline const QString AuditNoticeDelivered = QStringLiteral("已通知 %1%2 %3");
inline const QString AuditDispatchEnded = QStringLiteral("开始考试结束：已通知 %1 台，失败 %2 台");
inline const QString AuditDispatchCut = QStringLiteral("开始考试被考前准备中断");
inline const QString AuditReset = QStringLiteral("考前准备：名单已清空");
inline const QString AuditExit = QStringLiteral("退出系统");
inline const QString AuditFailure = QStringLiteral("监控端因故障结束：%1");

inline const QString LineEnd = QStringLiteral("\r\n");

} // namespace lab::server
