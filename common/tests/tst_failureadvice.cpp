#include "FailureAdvice.h"
#include "FormUi.h"
#include "LabError.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace lab;

class TestFailureAdvice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failureInWindowSaysWhatToDo_data();
    void failureInWindowSaysWhatToDo();
    void failureBoxIsChinese();
    void hintFollowsAdvice();
    void standardButtonsAreChinese();

private:
    QTemporaryDir m_dir;
};

void TestFailureAdvice::initTestCase()
{
    // The machine's own locale does not matter: the windows are Chinese everywhere.
    QLocale::setDefault(QLocale::c());
    installChineseTranslations();
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir(u"result"_s));
    labtest::writeFile(m_dir.filePath(u"answer.tmp"_s), "1\r\nJ1_1A\r\n");
    labtest::writeFile(m_dir.filePath(u"ks.txt"_s), "010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n");
    labtest::writeFile(m_dir.filePath(u"gbk.txt"_s), "010001\t\xD5\xC5\xCE\xB0\r\n");
    // 郑谢 in GBK happens to be valid two-byte UTF-8: still GBK by the suite's rule.
    labtest::writeFile(m_dir.filePath(u"short.txt"_s), "010002\t\xD6\xA3\xD0\xBB\r\n");
    // Setting files may be UTF-8 (the exam data file is written so).
    labtest::writeFile(m_dir.filePath(u"exam.ini"_s),
                       "\xEF\xBB\xBF"
                       "ExamSubjectText=\xE8\x80\x83\xE8\xAF\x95\r\nPage1.TxtSize=7x0\r\n");
}

void TestFailureAdvice::failureInWindowSaysWhatToDo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("advice");

    const QString dir = m_dir.path();
    const auto row = [](const char *name, ErrorKind kind, const QString &item,
                        const QString &detail, const QString &headline, const QString &advice) {
        QTest::newRow(name) << int(kind) << item << detail << headline << advice;
    };
    row("missing file", ErrorKind::FileNotFound, dir + u"/answer1.db"_s, {},
        u"找不到文件："_s + dir + u"/answer1.db"_s,
        u"请把 answer1.db 放到文件夹 %1 中，然后重新运行本工具。"_s.arg(dir));
    row("missing folder", ErrorKind::PathNotFound, dir + u"/email"_s, {},
        u"找不到文件夹："_s + dir + u"/email"_s,
        u"请建立文件夹 %1/email，或用 --folder 指定正确的文件夹，然后重新运行本工具。"_s.arg(dir));
    row("line out of range", ErrorKind::SubscriptOutOfRange,
        dir + u"/answer.tmp, line 2 (page question 21 outside 1 to 20)"_s, {},
        u"数值超出范围："_s + dir + u"/answer.tmp, line 2 (page question 21 outside 1 to 20)"_s,
        u"请改正文件 %1/answer.tmp 的第 2 行，然后重新运行本工具。"_s.arg(dir));
    row("answer item", ErrorKind::InvalidArgument, dir + u"/answer.tmp, line 2, item 1 \"J1_1A\""_s,
        u"no answer letter"_s,
        u"内容或设置无效："_s + dir + u"/answer.tmp, line 2, item 1 \"J1_1A\""_s,
        u"请改正文件 %1/answer.tmp 的第 2 行，然后重新运行本工具。"_s.arg(dir));
    row("roster line", ErrorKind::InvalidArgument, dir + u"/gbk.txt line 1"_s,
        u"exam number \"..\" is not a folder name"_s,
        u"内容或设置无效："_s + dir + u"/gbk.txt line 1"_s,
        u"请改正文件 %1/gbk.txt 的第 1 行，然后重新运行本工具。"_s.arg(dir));
    row("folder there", ErrorKind::PathFileAccess,
        dir + u"/email/010001, for %1/ks.txt line 1"_s.arg(dir), u"already exists"_s,
        u"文件无法使用："_s + dir + u"/email/010001, for %1/ks.txt line 1"_s.arg(dir),
        u"%1/email/010001 已经存在：如果它是上一次运行留下的，请把它移走，然后重新运行本工具。"_s
            .arg(dir));
    row("not a file", ErrorKind::PathFileAccess, dir + u"/result"_s, u"Is a directory"_s,
        u"文件无法使用："_s + dir + u"/result"_s,
        u"请确认 %1/result 是一个可以读写的文件（不是文件夹），然后重新运行本工具。"_s.arg(dir));
    row("read-only file", ErrorKind::PathFileAccess, dir + u"/gbk.txt"_s, u"read-only"_s,
        u"文件无法使用："_s + dir + u"/gbk.txt"_s,
        u"该文件是只读的：请允许写入（执行 chmod u+w %1/gbk.txt，或在文件属性中去掉“只读”），然后重新运行本工具。"_s
            .arg(dir));
    row("utf-8 instead of gbk", ErrorKind::InvalidArgument, dir + u"/ks.txt"_s, {},
        u"内容或设置无效："_s + dir + u"/ks.txt"_s,
        u"该文件是以 UTF-8 编码保存的：请把它另存为 GBK（ANSI）编码（例如用 iconv -f UTF-8 -t GBK 转换），然后重新运行本工具。"_s);
    row("utf-8 line", ErrorKind::Overflow, dir + u"/ks.txt line 1"_s, {},
        u"内容太大："_s + dir + u"/ks.txt line 1"_s,
        u"请改正文件 %1/ks.txt 的第 1 行，然后重新运行本工具。 该文件是以 UTF-8 编码保存的：请把它另存为 GBK（ANSI）编码（例如用 iconv -f UTF-8 -t GBK 转换），然后重新运行本工具。"_s
            .arg(dir));
    row("utf-8 setting file", ErrorKind::InvalidArgument,
        dir + u"/exam.ini, line 2 (Page1.TxtSize=7x0: a size is a whole number)"_s, {},
        u"内容或设置无效："_s + dir +
            u"/exam.ini, line 2 (Page1.TxtSize=7x0: a size is a whole number)"_s,
        u"请改正文件 %1/exam.ini 的第 2 行，然后重新运行本工具。"_s.arg(dir));
    row("gbk file is not called utf-8", ErrorKind::InvalidArgument, dir + u"/gbk.txt"_s, {},
        u"内容或设置无效："_s + dir + u"/gbk.txt"_s,
        u"请按 docs/ 中本工具的说明改正 %1/gbk.txt，然后重新运行本工具。"_s.arg(dir));
    row("planted link", ErrorKind::PathFileAccess, dir + u"/result/answer.tmp"_s,
        u"a symbolic link, not followed"_s, u"文件无法使用："_s + dir + u"/result/answer.tmp"_s,
        u"%1/result/answer.tmp 是符号链接，本工具不跟随符号链接：请在那里放入文件或文件夹本身，或删除该链接，然后重新运行本工具。"_s
            .arg(dir));
    row("unlistable folder", ErrorKind::PathFileAccess, dir + u"/result"_s,
        u"cannot list the folder: Permission denied"_s, u"文件无法使用："_s + dir + u"/result"_s,
        u"无法列出文件夹 %1/result 的内容：请允许读取它（执行 chmod u+rx %1/result），然后重新运行本工具。"_s
            .arg(dir));
    row("short gbk name is not called utf-8", ErrorKind::InvalidArgument, dir + u"/short.txt"_s, {},
        u"内容或设置无效："_s + dir + u"/short.txt"_s,
        u"请按 docs/ 中本工具的说明改正 %1/short.txt，然后重新运行本工具。"_s.arg(dir));
    row("name not utf-8", ErrorKind::FileNotFound, u"\uFFFD\uFFFD.txt"_s,
        u"listed, but no file opens under this name; is the name not UTF-8?"_s,
        u"找不到文件：\uFFFD\uFFFD.txt"_s,
        u"该文件名不是 UTF-8 编码（多为压缩包里的 GBK 文件名）：请给它改名（例如用 convmv -f GBK -t UTF-8 --notest），然后重新运行本工具。"_s);
    row("short file", ErrorKind::InputPastEnd, dir + u"/answer.tmp"_s, {},
        u"文件内容不完整："_s + dir + u"/answer.tmp"_s,
        u"文件 %1/answer.tmp 不完整：请从准备好的原件重新复制一份，然后重新运行本工具。"_s.arg(
            dir));
    row("write failed", ErrorKind::WriteFailed, dir + u"/check.xls"_s, u"No space left on device"_s,
        u"无法写入文件："_s + dir + u"/check.xls"_s,
        u"请检查磁盘是否已满、是否有权限写入文件夹 %1，然后重新运行本工具。"_s.arg(dir));
    row("full disk while preparing a roster line", ErrorKind::WriteFailed,
        dir + u"/email/010007/1212121212.eml, for %1/ks.txt line 7"_s.arg(dir),
        u"No space left on device; already prepared: 010001"_s,
        u"无法写入文件："_s + dir +
            u"/email/010007/1212121212.eml, for %1/ks.txt line 7"_s.arg(dir),
        u"请检查磁盘是否已满、是否有权限写入文件夹 %1/email/010007，然后重新运行本工具。"_s.arg(
            dir));
    row("port taken", ErrorKind::SocketFailed, u"listen on port 2000"_s,
        u"The bound address is already in use"_s, u"网络操作失败：listen on port 2000"_s,
        u"请关闭占用监控端端口（2000 和 2001，或 --login-port、--notice-port 指定的端口）的其他程序"
        u"并检查网络，然后重新启动监控端。"_s);
}

// The text of the box: the failure in Chinese naming the file (and line), one sentence of
// what to do, then the tool's English line as stderr gives it.
void TestFailureAdvice::failureInWindowSaysWhatToDo()
{
    QFETCH(int, kind);
    QFETCH(QString, item);
    QFETCH(QString, detail);
    QFETCH(QString, headline);
    QFETCH(QString, advice);
    const LabError error(ErrorKind(kind), item, detail);
    const QStringList lines = windowFailureText(error).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], headline);
    QCOMPARE(lines[1], advice);
    QCOMPARE(lines[2], QString());
    QCOMPARE(lines[3], u"("_s + error.message() + u")"_s);
}

// The critical box of a failure shows that text under the tool's name, with a Chinese OK.
void TestFailureAdvice::failureBoxIsChinese()
{
    QCoreApplication::setApplicationName(u"check"_s);
    const LabError error(ErrorKind::FileNotFound, m_dir.filePath(u"answer2.db"_s));
    const std::unique_ptr<QMessageBox> box = makeFailureBox(nullptr, error);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), u"check"_s);
    QCOMPARE(box->text(), windowFailureText(error));
    QVERIFY(box->text().startsWith(u"找不到文件："_s));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->button(QMessageBox::Ok)->text(), u"确定"_s);
}

// A failure a window knows more about gets its hint after the advice; the English line stays.
void TestFailureAdvice::hintFollowsAdvice()
{
    const LabError error(ErrorKind::FileNotFound, m_dir.filePath(u"answer2.db"_s));
    const QStringList plain = windowFailureText(error).split(u'\n');
    const QStringList lines =
        windowFailureText(HintedFailure(error, u"运行 check --verify"_s)).split(u'\n');
    QCOMPARE(lines.size(), plain.size() + 1);
    QCOMPARE(lines.mid(0, 2), plain.mid(0, 2));
    QCOMPARE(lines[2], u"运行 check --verify"_s);
    QCOMPARE(lines.mid(3), plain.mid(2));
}

// Every message box of the tools gets the toolkit's own Chinese button texts.
void TestFailureAdvice::standardButtonsAreChinese()
{
    QMessageBox box(QMessageBox::Warning, u"系统警示"_s, u"确认退出监控服务器吗？"_s,
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), u"确定"_s);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), u"取消"_s);
}

QTEST_MAIN(TestFailureAdvice)
#include "tst_failureadvice.moc"
