#include "MailSample.h"
#include "ToolRunner.h"

#include <QCoreApplication>
#include <QDir>

// mailsample mails DIR | roster DIR | bench DIR COUNT
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString usage = QStringLiteral("usage: mailsample mails DIR | roster DIR | bench DIR COUNT");
    if (args.size() < 2) {
        lab::printErrorLine(usage);
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    bool countOk = false;
    const int count = args.size() > 2 ? args[2].toInt(&countOk) : 0;
    return lab::runBatchJob(QStringLiteral("mailsample"), [&] {
        if (args[0] == u"mails"_qs)
            lab::mail::sample::writeSampleMails(folder);
        else if (args[0] == u"roster"_qs)
            lab::mail::sample::writeSampleRoster(folder);
        else if (args[0] == u"bench"_qs && countOk && count > 0)
            lab::mail::sample::writeBenchMails(folder, count);
        else
            throw std::invalid_argument(usage.toStdString());
    });
}
