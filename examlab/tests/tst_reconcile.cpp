// Who is missing where: the roster against the logins, answer folders, archives and mails, as
// a table of inputs; the workbook of it; and `examlab --status` on the sample exam.

#include "DayFixture.h"
#include "DaySteps.h"
#include "FailureAdvice.h"
#include "Reconciliation.h"
#include "XlsxCells.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lab::examday;
using labtest::DayFixture;

namespace {

// Every line gets its CRLF, the last one too, so a log built here never ends in a cut line. Rows
// that need one append bare bytes after the result.
QByteArray gbkLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += lab::toAnsi(line) + "\r\n";
    return bytes;
}

// Time and address are fixed, so two calls with the same number and name give identical lines. The
// table uses that to log one person in twice.
QByteArray login(const QString &number, const QString &name)
{
    return lab::toAnsi(u"2026-06-15 08:31:00  登记 %1 %2 192.168.1.5\r\n"_s.arg(number, name));
}

} // namespace

// Qt Test runs the private slots in turn and calls a test once for each row of the slot with its
// name and _data. The columns added there must match the QFETCH names and types in the test.
class TestReconcile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test, so the translations are in place before this
    // process makes any of the Chinese texts compared below.
    void initTestCase() { lab::installChineseTranslations(); }
    void serverLog_data();
    void serverLog();
    void statusOfAFolderNotLaidOut();
    void batchIsRefusedWithItsReason();
    void table_data();
    void table();
    void columnsWaitForTheirStage();
    void foldersNamedInGbk();
    void workbookHasScoresSideBySide();
    void mailScoresPastFurtherSenders();
    void sampleExamStatus();
};

void TestReconcile::serverLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("logins"); // "<number>|<name>|<address>"
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("unread");

    // This is the line that makes a log count as running. Rows without it expect false, even where
    // a login is read.
    const QString start = u"2026-06-15 08:30:00  开始接受登录，考号前两位 01"_s;
    QTest::newRow("as the console writes it")
        << gbkLines({start, u"2026-06-15 08:31:00  登记 010001 张伟 192.168.1.5"_s,
                     u"2026-06-15 08:32:00  再次登记 010001 张伟 192.168.1.5"_s})
        << QStringList{u"010001|张伟|192.168.1.5"_s, u"010001|张伟|192.168.1.5"_s} << true << 0;
    QTest::newRow("saved again as UTF-8 with LF")
        << (start + u"\n2026-06-15 08:31:00  登记 010002 李娜 10.0.0.2\n"_s).toUtf8()
        << QStringList{u"010002|李娜|10.0.0.2"_s} << true << 0;
    // The number is the first word after 登记 and the address the last, and what stands between them
    // is the name, its inner space kept. The colons of ::1 must not upset that.
    QTest::newRow("a name with a space, an IPv6 address")
        << gbkLines({u"2026-06-15 08:31:00  登记 010003 欧阳 小明 ::1"_s})
        << QStringList{u"010003|欧阳 小明|::1"_s} << false << 0;
    // 退出系统 turns running back to false. The piece after it has no line end and only five digits,
    // 01000, so it is counted as one unread line and gives no login.
    QTest::newRow("ended, then a line cut short")
        << gbkLines({start, u"2026-06-15 08:31:00  登记 010001 张伟 192.168.1.5"_s,
                     u"2026-06-15 10:00:00  退出系统"_s}) +
               lab::toAnsi(u"2026-06-15 10:01:00  登记 01000"_s)
        << QStringList{u"010001|张伟|192.168.1.5"_s} << false << 1;
    // A failure ends the run just as an exit does. Both lines are known forms, so unread stays 0
    // although neither is a login.
    QTest::newRow("stopped by a failure")
        << gbkLines({start, u"2026-06-15 08:30:01  监控端因故障结束：端口 2000 被占用"_s})
        << QStringList() << false << 0;
    // All three lines count as unread, the one with an exam number and an address included, since
    // it lacks the console's wording. The CRLF at the end does not add a fourth.
    QTest::newRow("another program's log")
        << QByteArray("[info] started\r\nlogin 010001 from 10.0.0.1\r\n\x01\x02\xff\r\n")
        << QStringList() << false << 3;
    QTest::newRow("empty") << QByteArray() << QStringList() << false << 0;
}

void TestReconcile::serverLog()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, logins);
    QFETCH(bool, running);
    QFETCH(int, unread);

    const ServerLogReading reading = parseServerLog(log);
    QStringList found;
    // Joining the fields with a bar lets one list comparison check number, name, address and order
    // together.
    for (const LoginEntry &login : reading.logins)
        found.append(login.examNumber + u'|' + login.name + u'|' + login.address);
    QCOMPARE(found, logins);
    QCOMPARE(reading.runningByLog, running);
    QCOMPARE(int(reading.unread), unread);
}

void TestReconcile::statusOfAFolderNotLaidOut()
{
    QTemporaryDir dir;
    const labtest::ToolRun run =
        labtest::runTool(u"examlab"_s, {u"--status"_s, u"--folder"_s, dir.path()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    // Only the start of the message is fixed: the folder, then its five missing parts in order.
    // Whatever follows on that line may change without failing the test.
    QVERIFY2(
        run.err.startsWith(
            u"examlab: %1 不是考试文件夹：缺少 prepare、seal、console、archives、grade。"_s.arg(
                dir.path())),
        qPrintable(run.err));
    QCOMPARE(run.err.count(u'\n'), 1);
    // Looked at, not laid out.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// examlab has no job of its own: --batch names where each step's batch job is.
void TestReconcile::batchIsRefusedWithItsReason()
{
    const labtest::ToolRun run = labtest::runTool(u"examlab"_s, {u"--batch"_s});
    QCOMPARE(run.exitCode, 1);
    // The whole of stderr is compared, the final newline included, so any change to the wording of
    // this refusal has to be made here too.
    QCOMPARE(run.err, u"examlab: Invalid argument: --batch (each step's job runs with --batch in "
                      u"its own tool, e.g. rosterpack --batch --folder EXAM/prepare; --status "
                      u"prints the day)\n"_s);
}

void TestReconcile::table_data()
{
    QTest::addColumn<QByteArray>("roster");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("archives");
    QTest::addColumn<QStringList>("mails");
    QTest::addColumn<QStringList>("flagged"); // the status lines of the flagged rows

    const QByteArray three = gbkLines({u"010001\t张伟"_s, u"010002\t李娜"_s, u"010003\t王芳"_s});
    const QByteArray allLogins = login(u"010001"_s, u"张伟"_s) + login(u"010002"_s, u"李娜"_s) +
                                 login(u"010003"_s, u"王芳"_s);
    const QStringList allFolders{u"010001张伟"_s, u"010002李娜"_s, u"010003王芳"_s};
    const QStringList allMails{u"010001.eml"_s, u"010002.eml"_s, u"010003.eml"_s};

    QTest::newRow("everyone everywhere")
        << three << allLogins << allFolders << QStringList() << allMails << QStringList();
    // 010002 lacks a folder, 010003 a login and a mail. 010001 has everything and so gives no
    // line. Flags of one person share a line, in the order login, answers, mail.
    QTest::newRow("one missing in each place")
        << three << login(u"010001"_s, u"张伟"_s) + login(u"010002"_s, u"李娜"_s)
        << QStringList{u"010001张伟"_s, u"010003王芳"_s} << QStringList()
        << QStringList{u"010001.eml"_s, u"010002.eml"_s}
        << QStringList{u"010002 李娜：无答卷"_s, u"010003 王芳：未登录、无邮件"_s};
    // 010003 has no answer folder, only a zip, and is still not flagged: either one is enough.
    QTest::newRow("an archive counts as handed in")
        << three << allLogins << QStringList{u"010001张伟"_s, u"010002李娜"_s}
        << QStringList{u"010003王芳.zip"_s} << allMails << QStringList();
    // Folder and archive of 019999 share one row, named after the folder, and the two logins of
    // 019997 give one row. Strangers come in the order folders, archives, mails, logins, whatever
    // their numbers.
    QTest::newRow("not on the roster, once each")
        << three << allLogins + login(u"019997"_s, u"赵六"_s) + login(u"019997"_s, u"赵六"_s)
        << allFolders + QStringList{u"019999某某"_s}
        << QStringList{u"019999某某.zip"_s, u"019996陈七.rar"_s}
        << allMails + QStringList{u"019998.eml"_s}
        << QStringList{u"019999：不在名单（答卷文件夹 019999某某）"_s,
                       u"019996：不在名单（压缩包 019996陈七.rar）"_s,
                       u"019998：不在名单（邮件 019998.eml）"_s,
                       u"019997：不在名单（登录 赵六）"_s};
    QTest::newRow("two archives for one examinee")
        << three << allLogins << allFolders << QStringList{u"010001张伟.zip"_s, u"010001张伟.rar"_s}
        << allMails << QStringList{u"010001 张伟：多个压缩包"_s};
    // Without a tab the second line puts nobody on the roster, so 010002's folder, mail and login
    // each turn up as a stranger's. The empty third line is passed over, and the repeated 010003
    // gives one flagged row, not two.
    QTest::newRow("a roster line without a tab, and one twice")
        << gbkLines(
               {u"010001\t张伟"_s, u"010002 李娜"_s, u""_s, u"010003\t王芳"_s, u"010003\t王芳"_s})
        << allLogins << allFolders << QStringList() << allMails
        << QStringList{u"ks.txt 第2行：没有制表符（010002 李娜）"_s, u"010003 王芳：名单中重复"_s,
                       u"010002：不在名单（答卷文件夹 010002李娜）"_s,
                       u"010002：不在名单（邮件 010002.eml）"_s,
                       u"010002：不在名单（登录 李娜）"_s};
    // The byte order mark must not stick to the first number. If it did, 010001 would not match
    // its login, folder and mail and would be flagged.
    QTest::newRow("roster in UTF-8")
        << (u"\uFEFF010001\t张伟\r\n010002\t李娜\r\n"_s).toUtf8() << login(u"010001"_s, u"张伟"_s)
        << QStringList{u"010001张伟"_s} << QStringList() << QStringList{u"010001.eml"_s}
        << QStringList{u"010002 李娜：未登录、无答卷、无邮件"_s};
    // The 登记 line without a time still counts as a login, so 010002 is not flagged. The cut number
    // 0100 is dropped and does not appear as a stranger, which leaves only 010003 without a login.
    QTest::newRow("log of another form and cut short")
        << three
        << QByteArray("no time here\r\n") + login(u"010001"_s, u"张伟"_s) +
               lab::toAnsi(u"登记 010002 李娜 10.0.0.2\r\n2026-06-15 08:40:00  登记 0100"_s)
        << allFolders << QStringList() << allMails << QStringList{u"010003 王芳：未登录"_s};
}

void TestReconcile::table()
{
    QFETCH(QByteArray, roster);
    QFETCH(QByteArray, log);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, archives);
    QFETCH(QStringList, mails);
    QFETCH(QStringList, flagged);

    ReconcileInputs in;
    in.roster = roster;
    in.rosterFound = true;
    in.log = parseServerLog(log);
    in.answerFolders = folders;
    in.archives = archives;
    in.mails = mails;
    const Reconciliation table = reconcile(in);
    QStringList lines;
    // The order of the rows is part of what is compared, not just their texts.
    for (const ReconcileRow &row : table.flaggedRows())
        lines.append(rowLine(row));
    QCOMPARE(lines, flagged);
}

void TestReconcile::columnsWaitForTheirStage()
{
    ReconcileInputs in;
    in.roster = gbkLines({u"010001\t张伟"_s});
    in.rosterFound = true;
    Reconciliation table = reconcile(in);
    QCOMPARE(table.flaggedRows().size(), 0);
    // With no log the login is unknown, not missing, so the cell shows a dash and no flag is set.
    QCOMPARE(loginCell(table.rows[0], table.loginsKnown), u"—"_s);

    // The console ran: now nobody in the log is flagged, and only that.
    in.log = parseServerLog(gbkLines({u"2026-06-15 08:30:00  开始接受登录，考号前两位 01"_s}));
    table = reconcile(in);
    // value(0) gives an empty row if nothing is flagged, so the comparison fails instead of
    // reading past the list. Comparing the whole list also proves that answers and mail are not
    // flagged yet.
    QCOMPARE(table.flaggedRows().value(0).flags, QStringList{NotLoggedInFlag});
}

// Answer folders and archives as Windows made them: names in GBK bytes, shown decoded.
void TestReconcile::foldersNamedInGbk()
{
    DayFixture day;
    day.writeRoster({u"010001\t张伟"_s, u"010002\t李娜"_s, u"010003\t王芳"_s});
    const auto gbkName = [](const QString &name) { return lab::nameFromBytes(lab::toAnsi(name)); };
    lab::makeFolder(day.at(u"grade/result/"_s) + gbkName(u"010001张伟"_s));
    lab::makeFolder(day.at(u"grade/result/"_s) + gbkName(u"019999赵六"_s));
    labtest::writeFile(day.at(u"archives/"_s) + gbkName(u"010002李娜.rar"_s), "Rar!");
    labtest::writeFile(day.at(u"grade/ornel/010001.eml"_s), "From: x\r\n");
    const Reconciliation table = reconcile(day.paths);
    // Three rows from the roster and one for the stranger 019999. This test writes no log, so no
    // line below says 未登录.
    QCOMPARE(table.rows.size(), 4);
    QCOMPARE(table.rows[0].answerFolders, QStringList{u"010001张伟"_s});
    QCOMPARE(table.rows[1].archives, QStringList{u"010002李娜.rar"_s});
    QStringList lines;
    for (const ReconcileRow &row : table.flaggedRows())
        lines.append(rowLine(row));
    QCOMPARE(lines, (QStringList{u"010002 李娜：无邮件"_s, u"010003 王芳：无答卷、无邮件"_s,
                                 u"019999：不在名单（答卷文件夹 019999赵六）"_s}));
}

void TestReconcile::workbookHasScoresSideBySide()
{
    DayFixture day;
    day.writeRoster({u"010001\t孙磊"_s, u"010009\t没来"_s});
    ReconcileInputs in;
    in.roster = gbkLines({u"010001\t孙磊"_s, u"010009\t没来"_s});
    in.rosterFound = true;
    in.answerFolders = {u"010001孙磊"_s, u"019999某某"_s};
    in.checkSheetFound = true;
    // Cells 2 to 27 hold their own column number as text, so a score copied from the wrong column
    // shows which one it came from.
    QStringList cells{u"010001"_s, u"孙磊"_s};
    for (int i = 2; i < 28; ++i)
        cells.append(QString::number(i));
    in.checkRows = {cells};
    in.mailSheetFound = true;
    in.mailRows =
        lab::check::parseMailSheet("010001\tcc\t 2 \tsubject\t 1 \tContent\t 0 \t010001.eml\r\n");
    const Reconciliation table = reconcile(in);
    const QString path = writeReconcileWorkbook(day.paths, table);
    QCOMPARE(path, day.at(u"grade/名单核对.xlsx"_s));

    const QList<labtest::XlsxSheet> sheets = labtest::readXlsx(path);
    QCOMPARE(sheets.size(), 1);
    const labtest::XlsxSheet &sheet = sheets[0];
    QCOMPARE(sheet.name, u"名单核对"_s);
    QCOMPARE(sheet.at(0, 8).value, u"判断小计"_s);
    QCOMPARE(sheet.at(1, 0).value, u"010001"_s);
    // The exam number has to be a text cell: as a number, 010001 would lose its leading zero.
    QVERIFY(sheet.at(1, 0).text);
    QCOMPARE(sheet.at(1, 6).value, u"是"_s);
    // check.xls's subtotals (columns 12 and 23), count and scores (24 to 27), then oe2.xls's.
    const double expected[] = {12, 23, 24, 25, 26, 27, 2, 1, 0};
    // Workbook columns 8 to 13 come from the check row and 14 to 16 from the mail row, whose
    // scores are 2, 1 and 0.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(sheet.at(1, 8 + i).number, expected[i]);
    QCOMPARE(sheet.at(2, 7).value, NoAnswersFlag);
    // Someone without a check row gets no cell at all, so that a missing score cannot be taken for
    // a zero.
    QCOMPARE(sheet.at(2, 8).present, false);
    QCOMPARE(sheet.at(3, 3).value, u"答卷文件夹 019999某某"_s);
    QCOMPARE(sheet.at(3, 7).value, NotOnRosterFlag);
}

// A mail with a further sender line has its cells of oe2.xls shifted right: its scores are read
// from the end of the row, as check reads them.
void TestReconcile::mailScoresPastFurtherSenders()
{
    ReconcileInputs in;
    in.roster = gbkLines({u"010001\t孙磊"_s});
    in.rosterFound = true;
    in.mailSheetFound = true;
    in.mailRows = lab::check::parseMailSheet(
        "010001\teacher\tcc\t 2 \tsubject\t 0 \tContent\t 2 \t010001.eml\r\n");
    const Reconciliation table = reconcile(in);
    QCOMPARE(table.rows.size(), 1);
    // An ordinary row has its scores in fields 2, 4 and 6 counted from 0; here they are in 3, 5
    // and 7. Counted from the end they are the second, fourth and sixth last in both cases.
    QCOMPARE(table.rows[0].mailScores, (QStringList{u"2"_s, u"0"_s, u"2"_s}));
}

// The sample exam of the README, laid out by its script, read back by the program.
void TestReconcile::sampleExamStatus()
{
    QTemporaryDir exam;
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BIN"_s, qEnvironmentVariable("LAB_BIN_DIR"));
    env.insert(u"EXAM"_s, exam.path());
    script.setProcessEnvironment(env);
    script.start(u"bash"_s,
                 {qEnvironmentVariable("LAB_SOURCE_DIR") + u"/scripts/sample/examday.sh"_s});
    // The script gets two minutes, where Qt's default is 30 seconds. The wait comes first because
    // the exit code means nothing until the process has finished.
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());

    const labtest::ToolRun run =
        labtest::runTool(u"examlab"_s, {u"--status"_s, u"--folder"_s, exam.path() + u"/day"_s});
    QCOMPARE(run.exitCode, 0);
    QString out = run.out;
    // Times differ on every run, so they are replaced before the comparison.
    out.replace(QRegularExpression(u"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"_s), u"<time>"_s);
    // The counts hang together: 39 of the 40 on the roster logged in, all but 010041, and 010040
    // is the extra one. The mail sheet has 38 rows because 010039 and 010041 sent none. 010040
    // takes two of the 4 flagged rows, one for its folder and one for its login.
    const QStringList expected{
        u"名单转换：已完成：ks.db 已是最新，40 名考生"_s,
        u"试题转换：已完成：4 个 .sys 文件已是最新"_s,
        u"文本加密：已完成：已加密（1个文件）"_s,
        u"    再按一次“加密”会把文件恢复成明文"_s,
        u"邮件文件夹：已完成：名单 40 人都有 email/ 文件夹"_s,
        u"考试监控：已完成：已结束；名单 40 人中 39 人已登录，另有 1 个考号不在名单"_s,
        u"收集答卷：已完成：40 个压缩包，40 个已解压；result/ 里有 40 个答卷文件夹"_s,
        u"试运行：已完成：40 个答卷文件夹中 0 个会使阅卷停下（<time> 试运行）"_s,
        u"理论阅卷：已完成：<time> 阅卷，check.xls 有 40 行"_s,
        u"邮件阅卷：已完成：<time> 批阅，oe2.xls 有 38 行"_s,
        u"名单核对：名单 40 人，4 行有缺漏"_s,
        u"010039 赵海燕：无邮件"_s,
        u"010041 陈红：未登录、无答卷、无邮件"_s,
        u"010040：不在名单（答卷文件夹 010040张伟）"_s,
        u"010040：不在名单（登录 张伟）"_s,
    };
    QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), expected);
}

QTEST_GUILESS_MAIN(TestReconcile)
#include "tst_reconcile.moc"
