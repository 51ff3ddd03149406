/*
 * Starts the examlab program and answers --status on the console. main fills a ToolInfo with the
 * help text, the --status option and the reply for --batch, then hands it to runToolMain, whose
 * result becomes the exit code. runStatus is registered as the handler of --status: it gets its
 * lines from statusReport and prints them without building a window.
 */
#include "FailureAdvice.h"
#include "StatusCommand.h"
#include "ToolRunner.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// examlab --status [--folder EXAM]: the day's state on stdout, no display needed; without
// --folder, the current folder.
int runStatus(const lab::ToolOptions &options)
{
    lab::installChineseTranslations();
    const QString folder = options.folderGiven ? options.folder : QDir::currentPath();
    QStringList lines;
    const bool laid = lab::examday::statusReport(folder, &lines);
    // The result of statusReport decides the stream for the whole list: the lines go to stdout
    // when it is true, and to stderr with the tool's name in front when it is false. Exit code 1
    // lets a script tell the second case apart.
    for (const QString &line : lines) {
        if (laid)
            lab::printLine(line);
        else
            lab::printErrorLine(u"examlab: "_s + line);
    }
    return laid ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // What --help says: what the tool does and the folders it works on.
    const lab::ToolInfo info{
        .tool = u"examlab"_s,
        .about = u"The exam day in one window. It works on one exam folder laid out as "
                 u"prepare/ (ks.txt, question1-4.txt, userdata.rec, 1212121212.eml, email/), "
                 u"seal/ (the texts to seal), console/ (server.ini, server.log), archives/ (the "
                 u"examinees' archives) and grade/ (answer1.db, answer2.db, result/, ornel/, the "
                 u"sheets); it shows each step's state and who is missing where, and runs each "
                 u"step from a button. Without --folder the window asks for the exam folder."_s,
        .hasBatch = false,
        .commands = {{QCommandLineOption(u"status"_s,
                                         u"print each step's state and every examinee the "
                                         u"roster check flags, one line each; no display "
                                         u"needed (the current folder without --folder)"_s),
                      runStatus}},
        .batchRefusal = u"each step's job runs with --batch in its own tool, e.g. rosterpack "
                        u"--batch --folder EXAM/prepare; --status prints the day"_s};
    return lab::runToolMain(argc, argv, info, [](const lab::ToolOptions &) {});
}
