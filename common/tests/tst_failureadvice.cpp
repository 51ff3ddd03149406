#include "FailureAdvice.h"
#include "FileSystem.h"
#include "FormUi.h"
#include "LabError.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

using namespace lab;

class TestFailureAdvice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void adviceFromTheFailuresFields_data();
    void adviceFromTheFailuresFields();
    void englishWordsChooseNothing();
    void relativeFileNamedWhole();
    void failureBoxIsChinese();
    void hintFollowsAdvice();
    void mendConvertsAndRunsAgain();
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
    QVERIFY(QDir(m_dir.path()).mkpath(u"result/010001张伟"_s));
    labtest::writeFile(m_dir.filePath(u"answer.tmp"_s), "1\r\nJ1_1A\r\n");
    labtest::writeFile(m_dir.filePath(u"ks.txt"_s), "010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n");
    labtest::writeFile(m_dir.filePath(u"gbk.txt"_s), "010001\t\xD5\xC5\xCE\xB0\r\n");
    labtest::writeFile(m_dir.filePath(u"question2.txt"_s), "\xE9\xA2\x98\xE7\x9B\xAE\r\n");
    // 郑谢 in GBK happens to be valid two-byte UTF-8: still GBK by the suite's rule.
    labtest::writeFile(m_dir.filePath(u"short.txt"_s), "010002\t\xD6\xA3\xD0\xBB\r\n");
    // Setting files may be UTF-8 (the exam data file is written so).
    labtest::writeFile(m_dir.filePath(u"exam.ini"_s),
                       "\xEF\xBB\xBF"
                       "ExamSubjectText=\xE8\x80\x83\xE8\xAF\x95\r\nPage1.TxtSize=7x0\r\n");
}

void TestFailureAdvice::cleanup()
{
    setBoxHandler({});
    setFailureHandler({});
}

// The advice follows from the failure's kind, its file and line, the system's error code and
// the examinee's file it was made from; the item's English words play no part (every row's
// item is the same "x"). The headline names the file (the examinee's own where there is one).
void TestFailureAdvice::adviceFromTheFailuresFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file"); // in the test's folder
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("examineeFile");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<bool>("mendable");

    const QString d = m_dir.path();
    const auto row = [&](const char *name, ErrorKind kind, const QString &file, int line, int code,
                         const QString &examinee, const QString &headline, const QString &advice,
                         bool mendable = false) {
        QTest::newRow(name) << int(kind) << file << line << code << examinee << headline.arg(d)
                            << advice.arg(d) << mendable;
    };
    row("missing file", ErrorKind::FileNotFound, u"answer1.db"_s, 0, ENOENT, {},
        u"找不到文件：%1/answer1.db"_s,
        u"请把 answer1.db 放到文件夹 %1 中（或用窗口上的“更改…”按钮选择正确的文件夹），然后再试一次。"_s);
    row("missing folder", ErrorKind::PathNotFound, u"ornel"_s, 0, 0, {},
        u"找不到文件夹：%1/ornel"_s,
        u"请建立文件夹 %1/ornel，或用窗口上的“更改…”按钮选择正确的文件夹，然后再试一次。"_s);
    row("a line of a key file", ErrorKind::SubscriptOutOfRange, u"gbk.txt"_s, 2, 0, {},
        u"数值超出范围：%1/gbk.txt（第 2 行）"_s,
        u"请改正文件 %1/gbk.txt 的第 2 行，然后再试一次。"_s);
    row("a line of a UTF-8 roster", ErrorKind::InvalidArgument, u"ks.txt"_s, 1, 0, {},
        u"内容或设置无效：%1/ks.txt（第 1 行）"_s,
        u"请改正文件 %1/ks.txt 的第 1 行，然后再试一次。 该文件是以 UTF-8 编码保存的，而考试机读取 GBK 编码：请按“转换为 GBK 并重新运行”，由本工具转换后再运行一次（原文件保留为 ks.txt.utf8）；也可以在电子表格或编辑器中按 GBK（ANSI，简体中文）编码重新保存。"_s,
        true);
    row("a UTF-8 roster", ErrorKind::InvalidArgument, u"ks.txt"_s, 0, 0, {},
        u"内容或设置无效：%1/ks.txt"_s,
        u"该文件是以 UTF-8 编码保存的，而考试机读取 GBK 编码：请按“转换为 GBK 并重新运行”，由本工具转换后再运行一次（原文件保留为 ks.txt.utf8）；也可以在电子表格或编辑器中按 GBK（ANSI，简体中文）编码重新保存。"_s,
        true);
    row("a UTF-8 question file", ErrorKind::InvalidArgument, u"question2.txt"_s, 0, 0, {},
        u"内容或设置无效：%1/question2.txt"_s,
        u"该文件是以 UTF-8 编码保存的，而考试机读取 GBK 编码：请按“转换为 GBK 并重新运行”，由本工具转换后再运行一次（原文件保留为 question2.txt.utf8）；也可以在电子表格或编辑器中按 GBK（ANSI，简体中文）编码重新保存。"_s,
        true);
    row("a UTF-8 setting file is no fault", ErrorKind::InvalidArgument, u"exam.ini"_s, 2, 0, {},
        u"内容或设置无效：%1/exam.ini（第 2 行）"_s,
        u"请改正文件 %1/exam.ini 的第 2 行，然后再试一次。"_s);
    row("a GBK file is not called UTF-8", ErrorKind::InvalidArgument, u"short.txt"_s, 0, 0, {},
        u"内容或设置无效：%1/short.txt"_s,
        u"请按使用说明中本工具一节的要求改正 %1/short.txt，然后再试一次。"_s);
    row("already there", ErrorKind::PathFileAccess, u"result"_s, 0, EEXIST, {},
        u"文件无法使用：%1/result"_s,
        u"%1/result 已经存在：如果它是上一次运行留下的，请在文件管理器中把它移走，然后再试一次。"_s);
    row("a planted link", ErrorKind::PathFileAccess, u"answer.tmp"_s, 0, ELOOP, {},
        u"文件无法使用：%1/answer.tmp"_s,
        u"%1/answer.tmp 是符号链接，本工具不跟随符号链接：请在那里放入文件或文件夹本身，或删除该链接，然后再试一次。"_s);
    row("a folder that may not be read", ErrorKind::PathFileAccess, u"result"_s, 0, EACCES, {},
        u"文件无法使用：%1/result"_s,
        u"不允许读取文件夹 %1/result：请在文件管理器中打开它的“属性”→“权限”，允许读取和进入，然后再试一次。"_s);
    row("a read-only file", ErrorKind::PathFileAccess, u"gbk.txt"_s, 0, EACCES, {},
        u"文件无法使用：%1/gbk.txt"_s,
        u"文件 %1/gbk.txt 是只读的：请在文件管理器中打开它的“属性”→“权限”，允许写入，然后再试一次。"_s);
    row("a folder where a file belongs", ErrorKind::PathFileAccess, u"result"_s, 0, EISDIR, {},
        u"文件无法使用：%1/result"_s,
        u"请确认 %1/result 是一个可以读写的文件（不是文件夹），然后再试一次。"_s);
    row("a short staff file", ErrorKind::InputPastEnd, u"gbk.txt"_s, 0, 0, {},
        u"文件内容不完整：%1/gbk.txt"_s,
        u"文件 %1/gbk.txt 不完整：请从准备好的原件重新复制一份，然后再试一次。"_s);
    row("an examinee's short answer file", ErrorKind::InputPastEnd,
        u"result/010001张伟/answer.tmp"_s, 0, 0, u"result/010001张伟/answer.db"_s,
        u"文件内容不完整：%1/result/010001张伟/answer.db"_s,
        u"这是考生文件夹 010001张伟 中由考试机保存的答卷文件，没有可以重新复制的原件。请查看该考生的压缩包（是否完整、是否解压正确）并重新解压；或者手工评阅该考生，或跳过该考生。"_s);
    row("a line of an examinee's answer file", ErrorKind::SubscriptOutOfRange,
        u"result/010001张伟/answer.tmp"_s, 5, 0, u"result/010001张伟/answer.db"_s,
        u"数值超出范围：%1/result/010001张伟/answer.db（第 5 行）"_s,
        u"这是考生文件夹 010001张伟 中由考试机保存的答卷文件，没有可以重新复制的原件。请查看该考生的压缩包（是否完整、是否解压正确）并重新解压；或者手工评阅该考生，或跳过该考生。"_s);
    row("a full disk", ErrorKind::WriteFailed, u"check.xls"_s, 0, ENOSPC, {},
        u"无法写入文件：%1/check.xls"_s,
        u"磁盘已满：请腾出空间（清空回收站、移走旧文件），然后再试一次。"_s);
    row("a folder that may not be written", ErrorKind::OpenFailed, u"check.xls"_s, 0, EACCES, {},
        u"无法打开文件：%1/check.xls"_s,
        u"不允许在文件夹 %1 中写入：请在文件管理器中打开它的“属性”→“权限”，允许写入（或选择其他文件夹），然后再试一次。"_s);
    row("another write failure", ErrorKind::RenameFailed, u"ks.db"_s, 0, EIO, {},
        u"无法重命名文件：%1/ks.db"_s,
        u"请检查磁盘是否已满、是否有权限写入文件夹 %1，然后再试一次。"_s);
    row("a name that is not UTF-8", ErrorKind::FileNotFound, nameFromBytes("\xD5\xC5.txt"), 0,
        ENOENT, {}, u"找不到文件：%1/\u5F20.txt"_s,
        u"\u5F20.txt 的文件名不是本工具读取的编码（多为在其他系统上制作的压缩包里的文件名）：请在文件管理器中给它重新命名，然后再试一次。"_s);
    row("a port taken", ErrorKind::SocketFailed, u"port 2000"_s, 0, EADDRINUSE, {},
        u"网络操作失败：%1/port 2000"_s,
        u"请关闭占用监控端端口（2000 和 2001，或启动时指定的端口）的其他程序并检查网络，然后重新启动监控端。"_s);
}

void TestFailureAdvice::adviceFromTheFailuresFields()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(int, code);
    QFETCH(QString, examineeFile);
    QFETCH(QString, headline);
    QFETCH(QString, advice);
    QFETCH(bool, mendable);
    LabError error(ErrorKind(kind), u"x"_s, u"y"_s);
    error.at(m_dir.filePath(file), line).withSystemCode(code);
    if (!examineeFile.isEmpty())
        error.madeFrom(m_dir.filePath(examineeFile));
    const FailureView view = failureView(error);
    QCOMPARE(view.headline, headline);
    QCOMPARE(view.advice, advice);
    QCOMPARE(view.englishLine, error.message());
    QCOMPARE(view.mendableFile, mendable ? m_dir.filePath(file) : QString());
    QCOMPARE(windowFailureText(error), headline + u'\n' + advice);
    // No terminal command is ever the advice.
    for (const QString &command : {u"iconv"_s, u"chmod"_s, u"convmv"_s, u"--folder"_s})
        QVERIFY2(!view.advice.contains(command), qPrintable(view.advice));
}

// The English words the advice was once chosen by choose nothing now: without the fields, an
// item that reads like a line or like a folder made for a roster line gets the kind's advice.
void TestFailureAdvice::englishWordsChooseNothing()
{
    const QString item = m_dir.filePath(u"email/010001, for %1/ks.txt line 1"_s.arg(m_dir.path()));
    const LabError error(ErrorKind::PathFileAccess, item, u"already exists"_s);
    QCOMPARE(failureView(error).advice,
             u"请确认 %1 是一个可以读写的文件（不是文件夹），然后再试一次。"_s.arg(
                 QFileInfo(item).absoluteFilePath()));
    // The same failure as the preparation throws it, with its fields.
    LabError fielded(ErrorKind::PathFileAccess, item, u"already exists"_s);
    fielded.at(m_dir.filePath(u"result"_s)).withSystemCode(EEXIST);
    QVERIFY(failureView(fielded).advice.startsWith(m_dir.filePath(u"result"_s) + u" 已经存在"_s));
    QCOMPARE(fielded.message(), error.message());
}

// A file named relative to the current folder (textseal works there) is named whole.
void TestFailureAdvice::relativeFileNamedWhole()
{
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    LabError error(ErrorKind::PathFileAccess, u"gbk.txt"_s, u"read-only"_s);
    error.withSystemCode(EACCES);
    const FailureView view = failureView(error);
    QDir::setCurrent(old);
    QCOMPARE(view.headline, u"文件无法使用："_s + m_dir.filePath(u"gbk.txt"_s));
    QVERIFY(view.advice.startsWith(u"文件 "_s + m_dir.filePath(u"gbk.txt"_s) + u" 是只读的"_s));
}

// The critical box of a failure: the tool's Chinese name as its title, the Chinese text, the
// English line only in the details, a Chinese OK.
void TestFailureAdvice::failureBoxIsChinese()
{
    QCoreApplication::setApplicationName(u"check"_s);
    LabError error(ErrorKind::FileNotFound, m_dir.filePath(u"answer2.db"_s));
    error.withSystemCode(ENOENT);
    const std::unique_ptr<QMessageBox> box = makeFailureBox(nullptr, error);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), u"理论阅卷"_s);
    QCOMPARE(box->text(), windowFailureText(error));
    QVERIFY(box->text().startsWith(u"找不到文件："_s));
    QVERIFY(!box->text().contains(u"File not found"_s));
    QCOMPARE(box->detailedText(), u"File not found: "_s + m_dir.filePath(u"answer2.db"_s));
    QCOMPARE(box->button(QMessageBox::Ok)->text(), u"确定"_s);
    QVERIFY(!box->findChild<QAbstractButton *>(u"MendButton"_s));
    // Wide enough for its title, which a box as narrow as a short text would cut.
    QCoreApplication::setApplicationName(u"mailmark"_s);
    const std::unique_ptr<QMessageBox> done =
        makeToolBox(nullptr, QMessageBox::NoIcon, u"批阅结束"_s);
    done->show();
    QCOMPARE(done->windowTitle(), u"邮件内容批阅"_s);
    QVERIFY(done->width() > QFontMetrics(done->font()).horizontalAdvance(done->windowTitle()));
}

// A failure a window knows more about gets its hint after the advice; the English line stays.
void TestFailureAdvice::hintFollowsAdvice()
{
    const LabError error(ErrorKind::FileNotFound, m_dir.filePath(u"answer2.db"_s));
    const FailureView plain = failureView(error);
    const FailureView hinted = failureView(HintedFailure(error, u"先按“检查”"_s));
    QCOMPARE(hinted.headline, plain.headline);
    QCOMPARE(hinted.advice, plain.advice + u"\n先按“检查”"_s);
    QCOMPARE(hinted.englishLine, plain.englishLine);
}

// A roster saved as UTF-8: the box offers the mend; taken, the file becomes GBK (the original
// kept beside it) and the press runs again, which now ends normally.
void TestFailureAdvice::mendConvertsAndRunsAgain()
{
    QTemporaryDir dir;
    const QString roster = dir.filePath(u"ks.txt"_s);
    labtest::writeFile(roster, "\xEF\xBB\xBF"
                               "010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n");
    QStringList boxes;
    setBoxHandler([&](QMessageBox &box) {
        boxes.append(box.text());
        box.findChild<QAbstractButton *>(u"MendButton"_s)->click();
    });
    int runs = 0;
    const bool ended = guarded(nullptr, [&] {
        ++runs;
        if (labtest::readAll(roster) != "010001\t\xD5\xC5\xCE\xB0\r\n")
            throw LabError(ErrorKind::InvalidArgument, roster, u"UTF-8"_s).at(roster);
    });
    QVERIFY(ended);
    QCOMPARE(runs, 2);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(labtest::readAll(roster + u".utf8"_s),
             QByteArray("\xEF\xBB\xBF"
                        "010001\t\xE5\xBC\xA0\xE4\xBC\x9F\r\n"));

    // Closed with OK instead: nothing changes, and the guard says the body did not end.
    setBoxHandler([&](QMessageBox &box) { box.button(QMessageBox::Ok)->click(); });
    const QString other = dir.filePath(u"question1.txt"_s);
    labtest::writeFile(other, "\xE9\xA2\x98\r\n");
    QVERIFY(!guarded(
        nullptr, [&] { throw LabError(ErrorKind::InvalidArgument, other, u"UTF-8"_s).at(other); }));
    QCOMPARE(labtest::readAll(other), QByteArray("\xE9\xA2\x98\r\n"));
    QVERIFY(!QFile::exists(other + u".utf8"_s));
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
