#include "AnsiText.h"
#include "LabError.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lab;

class TestAnsiText : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip();
};

void TestAnsiText::gbkRoundTrip()
{
    const QString text = QStringLiteral("考号\t姓名 …");
    const QByteArray bytes = toAnsi(text);
    QCOMPARE(bytes, QByteArray("\xbf\xbc\xba\xc5\t\xd0\xd5\xc3\xfb \xa1\xad"));
    QCOMPARE(fromAnsi(bytes), text);
}

QTEST_APPLESS_MAIN(TestAnsiText)
#include "tst_ansitext.moc"
