/*
 * Writes input for the mail tools: a few mails that differ in how they are graded, a roster with
 * the files that go with it, and mails in bulk. Each mail takes the same path: headerOf makes the
 * header lines, answerText usually the text, and render joins them into the bytes of a multipart
 * mail, which are written under the folder given. The contents are fixed or come from a fixed
 * seed, so results can be compared between runs.
 */
#include "MailSample.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "MailMark.h"
#include "MailPrep.h"

#include <random>

using namespace Qt::StringLiterals;

namespace lab::mail::sample {

namespace {

void ensureFolder(const QString &path)
{
    if (!fileExists(path))
        makeFolder(path);
}

// Base64 in lines of 76 characters, as mail programs write it.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // A line of 76 letters holds 57 bytes. The last line may be shorter, as mid() stops at the
    // end: 1512 bytes give 2016 letters, so 26 full lines and one of 40. Empty data gives no line
    // at all.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

// A delimiter line is "--" and this text. The base64 alphabet has no "-", so an encoded body
// cannot contain such a line.
const QString Boundary = QStringLiteral("----=_NextPart_000_0012_01C9A1B2.3C4D5E60");

// Filled by position in braces below, so the order of the fields matters. The text must already be
// in the ANSI code page, since render copies or encodes its bytes as they are.
struct Mail
{
    QStringList header; // lines before the first empty line
    QByteArray text;    // the text part, plain bytes before encoding
    bool encodeText = true;
    QByteArray attachment; // empty: no attachment
};

// An empty QString in the lists gives an empty line, which ends the mail's header, the preamble or
// a part's header. The header passed in must therefore hold no empty line, or the MIME fields
// would fall into the body.
QByteArray render(const Mail &mail)
{
    QByteArray bytes = ansiLines(mail.header);
    bytes += ansiLines(
        {QStringLiteral("MIME-Version: 1.0"), QStringLiteral("Content-Type: multipart/mixed;"),
         QStringLiteral("\tboundary=\"%1\"").arg(Boundary),
         QStringLiteral("X-Mailer: Lab Mail 6.00"), QString(),
         QStringLiteral("This is a multi-part message in MIME format."), QString(),
         QStringLiteral("--") + Boundary, QStringLiteral("Content-Type: text/plain;"),
         QStringLiteral("\tcharset=\"gb2312\""),
         mail.encodeText ? QStringLiteral("Content-Transfer-Encoding: base64")
                         : QStringLiteral("Content-Transfer-Encoding: 8bit"),
         QString()});
    bytes += mail.encodeText ? base64Lines(mail.text) : mail.text;
    // In MIME the line end right before a delimiter belongs to the delimiter, so the text's own
    // last line end stays part of the text.
    bytes += "\r\n";
    if (!mail.attachment.isEmpty()) {
        bytes += ansiLines({QStringLiteral("--") + Boundary,
                            QStringLiteral("Content-Type: application/msword;"),
                            QStringLiteral("\tname=\"answer.doc\""),
                            QStringLiteral("Content-Transfer-Encoding: base64"),
                            QStringLiteral("Content-Disposition: attachment;"),
                            QStringLiteral("\tfilename=\"answer.doc\""), QString()});
        bytes += base64Lines(mail.attachment) + "\r\n";
    }
    bytes += ansiLines({QStringLiteral("--") + Boundary + QStringLiteral("--")});
    return bytes;
}

// The subject is a whole line with its field name, while from and cc are values only.
QStringList headerOf(const QString &from, const QString &subject, const QString &cc = {})
{
    QStringList lines{QStringLiteral("From: ") + from, QStringLiteral("To: <teacher@exam.cn>")};
    if (!cc.isEmpty())
        lines << QStringLiteral("Cc: ") + cc;
    // Null means no subject line. An empty string that is not null would add an empty line and end
    // the header before the date.
    if (!subject.isNull())
        lines << subject;
    lines << QStringLiteral("Date: Mon, 15 Jun 2026 09:41:07 +0800");
    return lines;
}

// The answer text examinees type: it begins with their class, "0701". Base64 turns "07" and
// a following byte below 0x40 (here the digit 0) into "MDc", which the grader looks for.
QByteArray answerText(const QString &name)
{
    // The bytes 30 37 30 (hex) become "MDcw": the third letter takes the low four bits of "7" and
    // the top two of the next byte, 011100 = 28 = "c".
    return toAnsi(
        QStringLiteral("0701班 %1\r\n老师您好，这是我的期末考试邮件作业，附件是答卷。\r\n")
            .arg(name));
}

} // namespace

void writeSampleMails(const QString &appFolder)
{
    const QString ornel = joinPath(appFolder, QLatin1StringView(MailFolder));
    ensureFolder(ornel);
    const ExamSubject exam = builtInExamSubject();
    const QString plainSubject = QStringLiteral("Subject: ") + exam.text;
    const QByteArray doc = QByteArray(1500, '\xd0') + QByteArray("answer sheet", 12);

    writeFileInPlace(joinPath(ornel, u"010001.eml"_s),
                     render({headerOf(u"\"张三\" <010001@exam.cn>"_s, exam.line),
                             answerText(u"张三"_s), true, doc}));
    writeFileInPlace(
        joinPath(ornel, u"010002.eml"_s),
        render({headerOf(u"\"李四\" <010002@exam.cn>"_s, exam.line, u"<010003@exam.cn>"_s),
                answerText(u"李四"_s),
                true,
                {}}));
    // The subject in plain characters scores 0 and gets a note, and a text that does not begin
    // with "07" scores 0 as well.
    writeFileInPlace(joinPath(ornel, u"010003.eml"_s),
                     render({headerOf(u"\"王五\" <010003@exam.cn>"_s, plainSubject),
                             toAnsi(u"同学们好\r\n"_s),
                             false,
                             {}}));
    // A null subject leaves the line out. The extra sender line stands after the closing
    // delimiter, outside every part, yet the grader's line tests still meet it: the row gets a
    // second sender cell, "eacher", the six characters before the "@".
    writeFileInPlace(joinPath(ornel, u"010004.eml"_s),
                     render({headerOf(u"\"赵六\" <010004@exam.cn>"_s, QString()),
                             answerText(u"赵六"_s),
                             false,
                             {}}) +
                         ansiLines({u"from: \"老师\" <teacher@exam.cn>"_s}));
    // Without an "@" the sender cell becomes 错误 and the mail is noted.
    writeFileInPlace(joinPath(ornel, u"010005.eml"_s),
                     render({headerOf(u"\"钱七\""_s, exam.line), answerText(u"钱七"_s), true, {}}));
}

void writeSampleRoster(const QString &appFolder)
{
    writeFileInPlace(joinPath(appFolder, QLatin1StringView(RosterFile)),
                     ansiLines({u"010001\t张三"_s, u"010002\t李四"_s, u"010003\t王五"_s,
                                u"010004\t赵六"_s, u"010005\t钱七"_s}));
    writeFileInPlace(joinPath(appFolder, QLatin1StringView(UserDataFile)),
                     ansiLines({u"[Account]"_s, u"Server=mail.exam.cn"_s, u"Port=25"_s}));
    writeFileInPlace(joinPath(appFolder, QLatin1StringView(TemplateMailFile)),
                     render({headerOf(u"<1212121212@exam.cn>"_s, QStringLiteral("Subject: ")),
                             QByteArray(),
                             true,
                             {}}));
    // mailprep expects email/ to exist and stops at an examinee folder that is already there, so a
    // second preparation needs an emptied email/.
    ensureFolder(joinPath(appFolder, QLatin1StringView(EmailFolder)));
}

void writeBenchMails(const QString &appFolder, int count)
{
    const QString ornel = joinPath(appFolder, QLatin1StringView(MailFolder));
    ensureFolder(ornel);
    // Size and bytes are drawn from one generator, mail after mail, so a larger count begins with
    // the same mails as a smaller one. Changing the order of the draws changes the files.
    std::mt19937 random(20260615);
    std::uniform_int_distribution<int> size(1000, 72000); // base64 grows it by a third
    // Drawn as int and then narrowed, because the standard does not allow char as the type of this
    // distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    const ExamSubject exam = builtInExamSubject();
    for (int i = 0; i < count; ++i) {
        // Padded to six digits: i = 0 gives "010001". These names start like those of the sample
        // mails, so the two sets are best kept in different folders.
        const QString number = QStringLiteral("%1").arg(10001 + i, 6, 10, QLatin1Char('0'));
        QByteArray attachment(size(random), Qt::Uninitialized);
        for (char &b : attachment)
            b = char(byte(random));
        // Every fourth mail has the plain subject and every fifth a carbon copy; i = 19, number
        // 010020, is the first with both.
        const QString subject = i % 4 == 3 ? QStringLiteral("Subject: ") + exam.text : exam.line;
        const QString cc = i % 5 == 4 ? QStringLiteral("<%1@exam.cn>").arg(number) : QString();
        writeFileInPlace(joinPath(ornel, number + QStringLiteral(".eml")),
                         render({headerOf(QStringLiteral("<%1@exam.cn>").arg(number), subject, cc),
                                 answerText(number), true, attachment}));
    }
}

} // namespace lab::mail::sample
