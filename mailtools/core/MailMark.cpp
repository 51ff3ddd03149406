#include "MailMark.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "Sheet.h"

#include <cstring>

namespace lab::mail {

namespace {

// True when the first characters of `line` are `prefix` once ASCII letters are lower-cased.
// Only ASCII letters change case here, so "ſubject" or a full-width "ｆｒｏｍ" never match.
bool startsLowered(QStringView line, QLatin1StringView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t c = line[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(prefix[i].unicode()))
            return false;
    }
    return true;
}

// A line whose first byte is none of these letters can meet no test but the blank one: in the
// ANSI code page a byte below 0x80 is that ASCII character, and a lead byte starts a
// character that is no letter at all.
bool mayMatch(char first)
{
    return std::strchr("fFsScCM", first) != nullptr && first != '\0';
}

QString decodeLine(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return fromAnsi(bytes);
    }
    return QString::fromLatin1(bytes);
}

} // namespace

MailGrader::MailGrader(SheetWriter &sheet, NoteSink notes)
    : m_sheet(sheet), m_notes(std::move(notes))
{
}

void MailGrader::beginMail(const QString &fileName, const QString &path)
{
    m_fileName = fileName;
    m_path = path;
    m_lineNumber = 0;
    m_findings = MailFindings{};
}

QString MailGrader::where() const
{
    return QStringLiteral("%1 line %2").arg(m_path).arg(m_lineNumber);
}

void MailGrader::senderTest(QStringView line)
{
    if (!(line.size() > 4 && startsLowered(line, QLatin1StringView("from"))))
        return;
    const qsizetype at = line.indexOf(QLatin1Char('@')) + 1;
    if (at > PositionLimit)
        throw LabError(ErrorKind::Overflow, where(),
                       QStringLiteral("sender \"@\" at position %1").arg(at));
    if (at == 0) {
        m_sheet.cell(SenderErrorCell);
        m_notes(m_fileName + DomainErrorNote);
        return;
    }
    if (at <= ExamNumberLength)
        throw LabError(
            ErrorKind::InvalidArgument, where(),
            QStringLiteral("sender \"@\" at position %1, fewer than %2 characters before it")
                .arg(at)
                .arg(ExamNumberLength));
    m_sheet.cell(line.sliced(at - 1 - ExamNumberLength, ExamNumberLength).toString());
}

void MailGrader::subjectTest(QStringView line)
{
    if (!(line.size() > 7 && startsLowered(line, QLatin1StringView("subject"))))
        return;
    m_findings.SubjectSeen = true;
    if (line == ExamSubjectLine)
        m_findings.SubjectScore = FullScore;
    else if (line.contains(ExamSubjectText))
        m_notes(m_fileName);
    else
        m_findings.SubjectScore = NoScore;
}

void MailGrader::gradeLine(QStringView line)
{
    ++m_lineNumber;
    senderTest(line);
    subjectTest(line);
    if (line.size() > 4 && startsLowered(line, QLatin1StringView("cc")))
        m_findings.CcSeen = true;
    if (line.isEmpty())
        m_findings.BlankSeen = true;
    if (line.size() > 3 && m_findings.BlankSeen && line.startsWith(QLatin1StringView("MDc")))
        m_findings.ContentSeen = true;
}

void MailGrader::gradeText(QByteArrayView bytes)
{
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const void *cr = std::memchr(bytes.data() + pos, '\r', size_t(bytes.size() - pos));
        const qsizetype end = cr ? static_cast<const char *>(cr) - bytes.data() : bytes.size();
        const QByteArrayView line = bytes.sliced(pos, end - pos);
        if (line.isEmpty() || mayMatch(line.front()))
            gradeLine(decodeLine(line));
        else
            ++m_lineNumber;
        pos = end + 1;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
    }
}

void MailGrader::endMail()
{
    m_sheet.cell(CcLabel);
    m_sheet.cell(NumberCell(qint64(m_findings.CcSeen ? NoScore : FullScore)));
    m_sheet.cell(SubjectLabel);
    m_sheet.cell(m_findings.SubjectSeen ? NumberCell(qint64(m_findings.SubjectScore))
                                        : NoSubjectCell);
    m_sheet.cell(ContentLabel);
    m_sheet.cell(NumberCell(qint64(m_findings.ContentSeen ? FullScore : NoScore)));
    m_sheet.write(m_fileName);
    m_sheet.endRow();
}

void GradeMails(const QString &appFolder, const NoteSink &notes)
{
    SheetWriter sheet(joinPath(appFolder, QLatin1StringView(MailSheetFile)));
    const QString mailFolder = joinPath(appFolder, QLatin1StringView(MailFolder));
    MailGrader grader(sheet, notes);
    for (const QString &name : listEntries(mailFolder, QLatin1StringView(MailPattern))) {
        const QString path = joinPath(mailFolder, name);
        const QByteArray bytes = readWholeFile(path);
        grader.beginMail(name, path);
        grader.gradeText(bytes);
        grader.endMail();
    }
    sheet.close();
}

} // namespace lab::mail
