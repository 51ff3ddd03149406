/*
 * Command-line front of the sample writers. It checks the command line completely before anything
 * is written, then runs the chosen writer inside runBatchJob, whose result is the exit code.
 */
#include "MailSample.h"
#include "ToolRunner.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

// mailsample mails DIR | roster DIR | bench DIR COUNT
// Writes the sample files into DIR (made absolute); exit 2 on a wrong command line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value() gives an empty string for a missing argument, so these reads are valid before the
    // number of arguments is checked.
    const QString command = args.value(0);
    bool countOk = false;
    const int count = args.value(2).toInt(&countOk);
    // The count is required for bench alone and must be a number above 0: "bench DIR 0" and "bench
    // DIR x" both print the usage.
    const bool known = (args.size() == 2 && (command == u"mails"_s || command == u"roster"_s)) ||
                       (args.size() == 3 && command == u"bench"_s && countOk && count > 0);
    if (!known) {
        lab::printErrorLine(
            QStringLiteral("usage: mailsample mails DIR | roster DIR | bench DIR COUNT"));
        return 2;
    }
    // args[1] exists here, since each accepted form has at least two arguments.
    const QString folder = QDir(args[1]).absolutePath();
    return lab::runBatchJob(QStringLiteral("mailsample"), [&] {
        if (command == u"mails"_s)
            lab::mail::sample::writeSampleMails(folder);
        else if (command == u"roster"_s)
            lab::mail::sample::writeSampleRoster(folder);
        else
            lab::mail::sample::writeBenchMails(folder, count);
    });
}
