#pragma once

#include "MailMime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace lab {
class SheetWriter;
}

namespace lab::mail {

// The folder of collected mails, the listing pattern and the sheet, all in the AppFolder.
inline constexpr char MailFolder[] = "ornel";
inline constexpr char MailPattern[] = "*.eml";
inline constexpr char MailSheetFile[] = "oe2.xls";

// The subject the mails must carry: its text, and the subject header of a mail whose subject
// is that text as a gb2312/base64 encoded word.
struct ExamSubject
{
    QString text;
    QString line;
};
// The subject of exam.ini in appFolder (see loadExamData), or the built-in one.
ExamSubject loadExamSubject(const QString &appFolder);
ExamSubject builtInExamSubject();
// How the text of a right answer begins; base64 turns it into a line beginning with "MDc"
// when a character below "@" follows it.
inline const QString ExamContentStart = QStringLiteral("07");

inline const QString GradeCaption = QStringLiteral("邮件内容批阅");
inline const QString GradingDoneText = QStringLiteral("批阅结束");
inline const QString SenderErrorCell = QStringLiteral("错误");
inline const QString DomainErrorNote = QStringLiteral("域名错未批");
inline const QString NoSubjectCell = QStringLiteral("无标题");
inline const QString CcLabel = QStringLiteral("cc");
inline const QString SubjectLabel = QStringLiteral("subject");
inline const QString ContentLabel = QStringLiteral("Content");

// The characters of the sender's ExamNumber, standing right before the "@".
inline constexpr qsizetype ExamNumberLength = 6;
// The "@" position is held in a 16-bit signed number.
inline constexpr qsizetype PositionLimit = 32767;
inline constexpr qint16 FullScore = 2;
inline constexpr qint16 NoScore = 0;

// The state of the mail being read; set back at the start of every mail.
struct MailFindings
{
    bool CcSeen = false;
    bool SubjectSeen = false;
    qint16 SubjectScore = 0;
    bool BlankSeen = false;
    bool ContentSeen = false;
};

// Receives each note as it is met, without its line end.
using NoteSink = std::function<void(const QString &note)>;
// Receives, for each sender cell as it is written, the sender's exam number as the line writes
// it: the whole name before the "@" (the cell holds its last six characters only), or the cell
// itself for a line without "@".
using SenderSink = std::function<void(const QString &examNumber)>;

// The name that stands right before the first "@" of a sender line, back to the white space,
// angle bracket, quote, colon or comma before it: the exam number as the sender wrote it.
QString senderAsWritten(QStringView line);

// Grades mails one at a time into an open sheet: the sender cells are written as their lines
// are met, the rest of the row when the mail ends.
class MailGrader
{
public:
    MailGrader(SheetWriter &sheet, NoteSink notes, ExamSubject subject = builtInExamSubject(),
               SenderSink senders = {});

    void beginMail(const QString &fileName, const QString &path);
    // Splits `bytes`, the whole mail (ANSI code page), into lines, a CR ending a line and an
    // LF right after it passed over, and makes the five line tests on each. Where they leave
    // the subject or the content unscored, reads the mail as a mail reader does (readSubject,
    // readFirstText) for a subject or text encoded otherwise. Throws Overflow or
    // InvalidArgument naming the mail and line for an unusable "@".
    void gradeText(QByteArrayView bytes);
    // The same for the mail file open as `fd` (a regular file, read from its current place),
    // read in pieces of bounded size: only the line being read is carried from one piece to
    // the next, and of a long line that no sender or subject test can meet, only its first
    // bytes. Where the mail reader's reading is needed, a mail that did not fit whole in the
    // room of two pieces is read again from the file's start. Also throws OpenFailed naming
    // the mail when it cannot be read.
    void gradeFile(int fd);
    void endMail();
    const MailFindings &findings() const { return m_findings; }

private:
    void gradeLineInline(QByteArrayView line);
    void gradeLineCandidate(QByteArrayView line);
    // Where gradeLines stands: the line being read begins at data[pos]; called with each line
    // end in order.
    struct LineCursor
    {
        MailGrader *grader;
        const char *data;
        qsizetype size;
        qsizetype pos;
        qsizetype lineNumber;
        void operator()(qsizetype end);
    };
    void gradeLine(QByteArrayView line);
    void senderTest(QStringView line);
    void subjectTest(QStringView line);
    qsizetype gradeLines(const char *data, qsizetype from, qsizetype size);
    void gradeLastLine(QByteArrayView line);
    void readMimeFallback(const MailInput &mail);
    void note(const QString &text);
    void releaseHeldNotes();
    QString where() const;

    SheetWriter &m_sheet;
    NoteSink m_notes;
    ExamSubject m_subject;
    SenderSink m_senders;
    MailFindings m_findings;
    QString m_fileName;
    QString m_path;
    qsizetype m_lineNumber = 0;
    // The score was last set, to 0, by a subject line of the header: the field may hold
    // encoded words. The notes met after that line wait in m_heldNotes, so that a note for the
    // decoded subject can take that line's place among them.
    bool m_subjectOpen = false;
    bool m_holdNotes = false;
    QStringList m_heldNotes;
    qsizetype m_subjectNoteAt = 0;
    // The last line read ended with a carriage return at the end of the bytes read so far:
    // a line feed that comes first in the next piece belongs to it.
    bool m_pendingCr = false;
    // The pieces of a mail file, after the line carried over from the ones before.
    QByteArray m_piece;
    // Where the lines that begin with "--" begin, from m_lineBase (the mail's first byte, as
    // long as the mail is held whole): the mail reader's boundary lines are among them.
    const char *m_lineBase = nullptr;
    QList<qsizetype> m_dashLines;
};

// For tests: read mail files in pieces of `bytes` (0: the usual size), so that lines and line
// ends fall across pieces.
void setMailPieceBytes(qsizetype bytes);

// For tests: find line ends with the baseline block search even where the processor offers a
// wider one, so that both are exercised on one machine.
void useBaselineLineScan(bool baseline);

// What a run that ended did: how many mails it graded, from where, into which sheets.
struct MailGradingSummary
{
    qsizetype mails = 0;
    QString mailFolder; // ornel/ as spelt on disk
    QString sheet;      // oe2.xls
    QString workbook;   // oe2.xlsx
};

// The text that tells a person the run has ended, one line each: "批阅结束" first (the window's
// closing message and the last lines of --batch), then how many mails were graded and where
// the sheets are, or that ornel/ held no mail.
QStringList gradingDoneLines(const MailGradingSummary &summary);

// Writes oe2.xls for every mail of ornel/ in listing order; notes go to `notes` as met.
// A malformed exam.ini fails first, then a missing ornel/ (PathNotFound naming it; a link
// or a file under that name as PathFileAccess), both before oe2.xls or oe2.xlsx is touched.
// Then fails as the sheet or a mail fails (naming it); the sheet keeps the cells written before.
// A run that ends also writes oe2.xlsx (MailWorkbook.h); one that stops leaves none.
MailGradingSummary GradeMails(const QString &appFolder, const NoteSink &notes);

} // namespace lab::mail
