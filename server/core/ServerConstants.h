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

// One machine cannot hold up everyone else's logins. Its connections beyond this many waiting
// at once are closed as they come (a workstation makes one at a time)...
inline constexpr int WaitingPerAddressLimit = 8;
// ...and it holds at most this many of the ten login sockets while others wait.
inline constexpr int LoginSocketsPerAddress = 3;
// A connection that has sent something is served before one that has sent nothing. When one
// waits with every login socket taken, a socket whose connection has held it this long
// without a login under way (it sent nothing, or its login is done, or its message stalled)
// is closed and given to it. A workstation's whole message arrives within milliseconds.
inline constexpr std::chrono::milliseconds LoginSocketYieldAfter{300};

// With WaitingLoginLimit requests waiting, the oldest that has sent nothing for this long
// is closed to let a new one in.
inline constexpr std::chrono::milliseconds SilentGivesWayAfter{1000};

// Repeats of one kind of anomaly from one address are counted instead of written: the count
// is written once nothing of the kind has come from there for the quiet period, and while
// the repeats go on, once per flush period.
inline constexpr std::chrono::milliseconds RepeatQuietPeriod{2000};
inline constexpr std::chrono::milliseconds RepeatFlushPeriod{60000};
inline constexpr qsizetype RepeatSourceLimit = 4096;
// A login of another site is written once per exam number until the next reset; this many
// numbers are remembered, beyond them such logins are counted per address as other repeats.
inline constexpr qsizetype RefusedNumberLimit = 1000;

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
// A login whose exam number is not of this site: the site prefix in force, then the address.
inline const QString OtherSiteSuffix = QStringLiteral(" 考号前两位不是本考点的“%1”，未登记（%2）");
// The same with no site prefix at all: the first line of server.ini is empty.
inline const QString NoPrefixSuffix =
    QStringLiteral(" 未登记：server.ini 第一行没有考号前两位（%1）");
// After an address whose connections beyond WaitingPerAddressLimit were closed at once.
inline const QString BusyAddressSuffix = QStringLiteral(" 同一地址的连接过多，已关闭");
// After an address whose connection sent nothing and gave its login socket to one that did.
inline const QString SilentClosedSuffix = QStringLiteral(" 连接未发送登录信息，已关闭");
// After an address: the repeats of one kind of line from it that were counted, not written.
inline const QString RepeatSummary = QStringLiteral(" 又有 %1 次：%2");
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
inline const QString IdleClosedSuffix = QStringLiteral(" 登录后连接未关闭，已关闭");
inline const QString AuditDispatchBegun = QStringLiteral("开始考试");
inline const QString AuditNoticeDelivered = QStringLiteral("已通知 %1%2 %3");
inline const QString AuditDispatchEnded = QStringLiteral("开始考试结束：已通知 %1 台，失败 %2 台");
inline const QString AuditDispatchCut = QStringLiteral("开始考试被考前准备中断");
inline const QString AuditReset = QStringLiteral("考前准备：名单已清空");
inline const QString AuditExit = QStringLiteral("退出系统");
// A failure the console goes on after; the window's log shows it too, with its time.
inline const QString FailureLine = QStringLiteral("操作未完成：%1（监控端继续运行）");
inline const QString StartFailedLine =
    QStringLiteral("未能开始接受登录：%1。改好后按“考前准备”再试");
inline const QString ResetFailedLine = QStringLiteral("考前准备未完成，名单保留：%1");
inline const QString ListenFailedLine = QStringLiteral("未能重新接受登录：%1。按“考前准备”再试");

// What the reset question adds: how many logins it clears.
inline const QString PrepareClears =
    QStringLiteral("名单上已登录的 %1 名考生将被清空，需重新登录。");
inline const QString PrepareClearsNone = QStringLiteral("名单上还没有已登录的考生。");

inline const QString LineEnd = QStringLiteral("\r\n");

} // namespace lab::server
