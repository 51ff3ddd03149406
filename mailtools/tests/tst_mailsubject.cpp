/*
 * Grades four mails in a temporary folder with GradeMails and compares the rows of oe2.xls and the
 * reported notes with expected ones. The data rows change nothing but exam.ini, so a difference in
 * scores comes from the subject text read there. A second test gives GradeMails an entry without a
 * value and checks both the error text and that an existing sheet survives.
 */
#include "TestFiles.h"

#include "AnsiText.h"
#include "LabError.h"
#include "MailMark.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lab;
using namespace lab::mail;

namespace {

// Four mails that differ only in their subject line.
const QList<std::pair<QString, QString>> Mails = {
    {QStringLiteral("a.eml"),
     QStringLiteral("Subject: =?gb2312?B?vMbL47v6zsS7r7v5tKHG2sSpv7zK1A==?=")},
    {QStringLiteral("b.eml"), QStringLiteral("Subject: =?gb2312?B?0MXPory8yvW/vMrU?=")},
    {QStringLiteral("c.eml"), QStringLiteral("Subject: 信息技术考试")},
    {QStringLiteral("d.eml"), QStringLiteral("Subject: 计算机文化基础期末考试")},
};

// The sender's 123456 is what rowOf() expects in the first cell. The blank line ends the header,
// so the last line is the body.
QByteArray mailWith(const QString &subject)
{
    return toAnsi(QStringLiteral("From: <123456@exam.cn>\r\n") + subject +
                  QStringLiteral("\r\n\r\nMDcgYW5zd2Vy\r\n"));
}

QString rowOf(const QString &file, int subjectScore)
{
    // Each arg() fills the lowest marker left, so the score must come before the file name. For
    // "a.eml" and 2 the row ends in "subject, 2, Content, 2, a.eml".
    return QStringLiteral("123456\tcc\t 2 \tsubject\t %1 \tContent\t 2 \t%2\r\n")
        .arg(subjectScore)
        .arg(file);
}

} // namespace

// The subject text of exam.ini in a whole mail grading run, against the same mails without it.
class TestMailSubject : public QObject
{
    Q_OBJECT
private slots:
    void subjectFromExamIni_data();
    void subjectFromExamIni();
    void malformedEntryStopsBeforeGrading();
};

void TestMailSubject::subjectFromExamIni_data()
{
    QTest::addColumn<QByteArray>("examIni"); // "-": no exam.ini
    QTest::addColumn<QList<int>>("scores");  // the subject cells of a, b, c and d
    QTest::addColumn<QStringList>("notes");
    // d.eml scores 0 and still leaves a note, so a note does not mean that points were given.
    QTest::newRow("no exam.ini") << QByteArray("-") << QList<int>{2, 0, 0, 0}
                                 << QStringList{QStringLiteral("d.eml")};
    QTest::newRow("exam.ini without a subject")
        << QByteArray("Page1.TxtSize=1\r\n") << QList<int>{2, 0, 0, 0}
        << QStringList{QStringLiteral("d.eml")};
    // The configured text replaces the default one: a.eml falls from 2 to 0 while c.eml rises to
    // 2.
    QTest::newRow("subject text in UTF-8")
        << QStringLiteral("ExamSubjectText=信息技术考试\n").toUtf8() << QList<int>{0, 2, 0, 0}
        << QStringList{QStringLiteral("c.eml")};
    // The blank first line and the spaces around "=" must not change the result.
    QTest::newRow("subject text in GBK")
        << toAnsi(QStringLiteral("\r\nExamSubjectText = 信息技术考试\r\n"))
        << QList<int>{0, 2, 0, 0} << QStringList{QStringLiteral("c.eml")};
}

void TestMailSubject::subjectFromExamIni()
{
    QFETCH(QByteArray, examIni);
    QFETCH(QList<int>, scores);
    QFETCH(QStringList, notes);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ornel")));
    for (const auto &[name, subject] : Mails)
        labtest::writeFile(dir.filePath(QStringLiteral("ornel/") + name), mailWith(subject));
    if (examIni != "-")
        labtest::writeFile(dir.filePath(QStringLiteral("exam.ini")), examIni);

    QStringList seen;
    GradeMails(dir.path(), [&](const QString &note) { seen.append(note); });
    // Skipping empty parts drops the piece after the final line break.
    QStringList rows = fromAnsi(labtest::readAll(dir.filePath(QStringLiteral("oe2.xls"))))
                           .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    rows.sort(); // the listing order is the file system's
    QStringList expected;
    // split() has removed the line breaks from the rows, so the expected ones lose their last two
    // characters too.
    for (qsizetype i = 0; i < Mails.size(); ++i)
        expected.append(rowOf(Mails[i].first, scores[i]).chopped(2));
    expected.sort();
    QCOMPARE(rows, expected);
    QCOMPARE(seen, notes);
}

// A malformed exam.ini stops mailmark before oe2.xls is written anew.
void TestMailSubject::malformedEntryStopsBeforeGrading()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ornel")));
    labtest::writeFile(dir.filePath(QStringLiteral("ornel/a.eml")), mailWith(Mails[0].second));
    // Recognisable content shows at the end whether the sheet was touched.
    labtest::writeFile(dir.filePath(QStringLiteral("oe2.xls")), "earlier sheet");
    labtest::writeFile(dir.filePath(QStringLiteral("exam.ini")), "ExamSubjectText=\r\n");
    try {
        GradeMails(dir.path(), [](const QString &) {});
        QFAIL("a malformed exam.ini was read");
    } catch (const LabError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Invalid argument: %1, line 1 (ExamSubjectText=: the subject text "
                                "is not empty)")
                     .arg(dir.filePath(QStringLiteral("exam.ini"))));
    }
    QCOMPARE(labtest::readAll(dir.filePath(QStringLiteral("oe2.xls"))),
             QByteArray("earlier sheet"));
}

// No application object is created, as grading needs none here.
QTEST_APPLESS_MAIN(TestMailSubject)
#include "tst_mailsubject.moc"
