/*
 * Finds companion programs and runs unpack-answers as a child process, turning its output into
 * signals. UnpackRun::start launches it and returns without waiting; readOutput then cuts its
 * standard output into lines for progress and line, and finish emits succeeded or failed, worded
 * by unpackFailureText. The process's signals drive the last two, so the object's thread needs a
 * running event loop.
 */
#include "Companions.h"

#include "FileSystem.h"
#include "LabError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lab::examday {

// A program beside the running executable wins over one on PATH; the result is empty when neither
// exists.
QString companionProgram(const QString &name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(name);
}

UnpackRun::UnpackRun(const ExamPaths &paths, QObject *parent) : QObject(parent), m_paths(paths)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &UnpackRun::readOutput);
    connect(&m_process, &QProcess::finished, this, &UnpackRun::finish);
    // Only a failed start is reported here, because QProcess then emits no finished signal. A
    // crash emits both, and finish reports it.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit failed(u"无法启动 unpack-answers：%1"_s.arg(m_process.errorString()));
    });
}

bool UnpackRun::start()
{
    const QString program = companionProgram(u"unpack-answers"_s);
    if (program.isEmpty()) {
        emit failed(u"找不到 unpack-answers：请安装本软件包（它和 examlab 一起安装）"_s);
        return false;
    }
    m_total = 0;
    try {
        for (const QString &name : listEntries(FolderRef(m_paths.archives()), u"*.*"_s)) {
            for (const char *suffix : {".rar", ".zip", ".7z"})
                m_total += name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
        }
    } catch (const LabError &) {
        // unpack-answers names the folder it cannot read itself.
    }
    emit progress(0, m_total);
    m_process.start(program, {m_paths.archives(), m_paths.grade()});
    return true;
}

void UnpackRun::readOutput()
{
    // A read may end inside a line or a UTF-8 character, so bytes wait here until their newline
    // arrives: "a\nb" yields "a" and keeps "b".
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString text = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (text.isEmpty())
            continue;
        // Every line names one archive but the last, the count.
        if (text.contains(u" archives unpacked, "_s)) {
            m_summary = text;
        } else {
            ++m_done;
            // The total is only a count by file name, so it grows when exceeded: a fourth line
            // against 3 gives 4 of 4.
            emit progress(m_done, std::max(m_total, m_done));
        }
        emit line(text);
    }
}

void UnpackRun::finish(int code, QProcess::ExitStatus status)
{
    // Flushes a last line that came without a newline; otherwise this adds just a blank line,
    // which readOutput skips.
    m_pending += "\n";
    readOutput();
    const QString errors = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
    if (status == QProcess::NormalExit && code == 0)
        emit succeeded(m_summary);
    else
        emit failed(
            unpackFailureText(status == QProcess::NormalExit ? code : -1, errors, m_summary));
}

// The order of the tests matters: a negative code, which finish passes for a crash, comes first,
// and a summary outranks the error text.
QString unpackFailureText(int exitCode, const QString &errors, const QString &summary)
{
    QString text;
    if (exitCode < 0)
        text =
            u"unpack-answers 中途停止了。已解压的文件夹留在 grade/result/ 里；再按一次会跳过它们。"_s;
    else if (!summary.isEmpty())
        text = u"有压缩包没能解压（见运行记录中的 FAILED 行）：修好或移走这些压缩包；"
               u"已存在的 result/ 文件夹会被跳过，要重新解压请先把它移走，然后再按。"_s;
    else if (errors.contains(u"unar not found"_s))
        text = u"没有安装 unar：请安装它（apt install unar），然后再按。"_s;
    else if (errors.contains(u"Path not found"_s))
        text = u"找不到文件夹：请检查 archives/ 和 grade/ 是否都在，然后再按。"_s;
    else
        text = u"解压没有完成：请按下面的说明处理，然后再按。"_s;
    if (!summary.isEmpty())
        text += u"\n"_s + summary;
    if (!errors.isEmpty())
        text += u"\n\n("_s + errors + u")"_s;
    return text;
}

} // namespace lab::examday
