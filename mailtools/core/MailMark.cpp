#include "MailMark.h"

#include "AnsiText.h"
#include "ExamData.h"
#include "FileSystem.h"
#include "LabError.h"
#include "MailMime.h"
#include "MailWorkbook.h"
#include "OrderedWork.h"
#include "Sheet.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

// The block search for line ends: x86-64 (SSE2 always, AVX2 where the processor has it).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LAB_MAIL_BLOCK_SCAN 1
#include <immintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace lab::mail {

namespace {

// The line tests a line can meet, by its first byte. In the ANSI code page a byte below 0x80 is
// that ASCII character, and a lead byte starts a character that is no letter, so a line whose
// first byte is none of these letters can meet no test but the blank one. The first letters of
// the four prefixes differ, so a line meets at most one prefix test.
// A line that begins with "-" meets no test but may be a boundary line the mail reader wants
// (DashLine).
enum LineTest : quint8 {
    NoTest = 0,
    SenderTest = 1,
    SubjectTest = 2,
    CcTest = 4,
    ContentTest = 8,
    DashLine = 16
};

constexpr std::array<quint8, 256> FirstByteTests = [] {
    std::array<quint8, 256> tests{};
    tests['f'] = tests['F'] = SenderTest;
    tests['s'] = tests['S'] = SubjectTest;
    tests['c'] = tests['C'] = CcTest;
    tests['M'] = ContentTest;
    tests['-'] = DashLine;
    return tests;
}();

// True when the line begins with `prefix` once ASCII letters are lower-cased. The prefix bytes,
// at the start of the line, are whole ASCII characters; only they change case, so a full-width
// "ｆｒｏｍ" never matches.
bool startsLowered(QByteArrayView line, QByteArrayView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return false;
    }
    return true;
}

QString decodeLine(QByteArrayView bytes)
{
    return isAscii(bytes) ? QString::fromLatin1(bytes) : fromAnsi(bytes);
}

// True when the line holds more than `limit` characters. Each byte is at most one character,
// so a line of `limit` bytes or fewer is short enough; when its first `limit` + 1 bytes are
// ASCII they are as many characters; otherwise only the decoded line can tell.
bool longerThan(QByteArrayView line, qsizetype limit)
{
    if (line.size() <= limit)
        return false;
    if (isAscii(line.first(limit + 1)))
        return true;
    return fromAnsi(line).size() > limit;
}

// Opens the mails of one folder. Names are opened relative to the folder, so the path is not
// walked again for each mail, and never through a symbolic link: nothing in the folder is
// followed out of it.
class MailFolderReader
{
public:
    // The folder open as `folderFd`, which the reader holds a descriptor of its own for.
    MailFolderReader(const QString &folder, int folderFd)
        : m_dir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0))
    {
        if (!m_dir.isOpen())
            throwSystemError(ErrorKind::PathFileAccess, folder, errno);
    }

    // The mail `name` open for reading. Throws the open error naming `path` (a folder under
    // that name fails as the access error it is). Only a regular file is a mail: a pipe or
    // device listed under a mail's name is refused as unopenable (opened without waiting, so
    // a pipe without a writer cannot hold the run).
    FileHandle open(const QString &name, const QString &path) const
    {
        return openRegularFile(path, {m_dir.get(), name, false});
    }

private:
    FileHandle m_dir;
};

// How much of a mail file is read at once. The room is two pieces (more only for a long
// sender or subject line): a mail of up to one piece stays whole in it, and a larger one
// never needs more.
constexpr qsizetype PieceBytes = 128 * 1024;
qsizetype g_pieceBytes = 0;
// Of a line carried over that can meet neither the sender nor the subject test, the bytes
// kept: its first bytes decide the other tests (the cc line's length only up to 5 characters).
constexpr qsizetype LineHeadBytes = 64;

// The first eight bytes of a line as one number, the first byte lowest.
constexpr quint64 leadingBytes(const char (&text)[9])
{
    quint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | quint8(text[i]);
    return value;
}

// Clearing bit 5 of a byte maps a lower-case ASCII letter to its upper case and leaves the
// upper case as it is; for a letter L, (b & 0xDF) == L holds for exactly the two cases of L.
constexpr quint64 CaseFold = 0xDFDFDFDFDFDFDFDFull;
constexpr quint64 FromMask = 0xFFFFFFFFull, FromUpper = leadingBytes("FROM\0\0\0\0");
constexpr quint64 SubjectMask = 0xFFFFFFFFFFFFFFull, SubjectUpper = leadingBytes("SUBJECT\0");
constexpr quint64 CcMask = 0xFFFFull, CcUpper = leadingBytes("CC\0\0\0\0\0\0");
constexpr quint64 ContentMask = 0xFFFFFFull, ContentPrefix = leadingBytes("MDc\0\0\0\0\0");
constexpr quint64 DashesMask = 0xFFFFull, Dashes = leadingBytes("--\0\0\0\0\0\0");

#if defined(LAB_MAIL_BLOCK_SCAN)
// Mails are mostly base64 lines of 76 characters: finding the line ends of 64 bytes at once
// costs far less than a search call per line. Both scans call lineEndsAt for every carriage
// return and every line feed that does not follow one, of the whole 64-byte blocks, in order,
// and return where the blocks end.
template <typename LineEnd>
qsizetype scanBlocks(const char *data, qsizetype size, LineEnd &lineEndsAt)
{
    // A copy of its own, so that its state stays in registers while the blocks are read.
    LineEnd cursor = lineEndsAt;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto byteMask = [&](qsizetype at, __m128i byte) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        return quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, byte))));
    };
    qsizetype scanned = 0;
    quint64 carry = 0; // a carriage return in the last byte of the block before
    for (; scanned + 64 <= size; scanned += 64) {
        const quint64 crs = byteMask(scanned, cr) | byteMask(scanned + 16, cr) << 16 |
                            byteMask(scanned + 32, cr) << 32 | byteMask(scanned + 48, cr) << 48;
        const quint64 lfs = byteMask(scanned, lf) | byteMask(scanned + 16, lf) << 16 |
                            byteMask(scanned + 32, lf) << 32 | byteMask(scanned + 48, lf) << 48;
        quint64 mask = crs | (lfs & ~(crs << 1 | carry));
        carry = crs >> 63;
        while (mask != 0) {
            cursor(scanned + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
    lineEndsAt = cursor;
    return scanned;
}

// The same with 32-byte compares, for processors that have them.
template <typename LineEnd>
__attribute__((target("avx2"))) qsizetype scanBlocksWide(const char *data, qsizetype size,
                                                         LineEnd &lineEndsAt)
{
    // A copy of its own, so that its state stays in registers while the blocks are read.
    LineEnd cursor = lineEndsAt;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    qsizetype scanned = 0;
    quint64 carry = 0; // a carriage return in the last byte of the block before
    for (; scanned + 64 <= size; scanned += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + scanned));
        const __m256i high =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + scanned + 32));
        const quint64 crs = quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)))) |
                            quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr))))
                                << 32;
        const quint64 lfs = quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)))) |
                            quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf))))
                                << 32;
        quint64 mask = crs | (lfs & ~(crs << 1 | carry));
        carry = crs >> 63;
        while (mask != 0) {
            cursor(scanned + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
    lineEndsAt = cursor;
    return scanned;
}

bool g_baselineScan = false;

bool wideBlockScan()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !g_baselineScan;
}
#endif

} // namespace

void setMailPieceBytes(qsizetype bytes)
{
    g_pieceBytes = bytes;
}

void useBaselineLineScan(bool baseline)
{
#if defined(LAB_MAIL_BLOCK_SCAN)
    g_baselineScan = baseline;
#else
    Q_UNUSED(baseline);
#endif
}

ExamSubject builtInExamSubject()
{
    const QString &text = builtInExamData().ExamSubjectText;
    return {text, examSubjectLine(text)};
}

ExamSubject loadExamSubject(const QString &appFolder)
{
    const QString text = loadExamData(appFolder).ExamSubjectText;
    return {text, examSubjectLine(text)};
}

MailGrader::MailGrader(SheetWriter &sheet, NoteSink notes, ExamSubject subject, SenderSink senders)
    : m_sheet(sheet), m_notes(std::move(notes)), m_subject(std::move(subject)),
      m_senders(std::move(senders))
{
}

QString senderAsWritten(QStringView line)
{
    const qsizetype at = line.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    qsizetype from = at;
    static constexpr QStringView Ends = u" \t<>\"'(),:;[]";
    while (from > 0 && !Ends.contains(line[from - 1]))
        --from;
    return line.sliced(from, at - from).toString();
}

void MailGrader::beginMail(const QString &fileName, const QString &path)
{
    m_fileName = shownName(fileName);
    m_path = path;
    m_lineNumber = 0;
    m_findings = MailFindings{};
    m_subjectOpen = false;
    m_holdNotes = false;
    m_heldNotes.clear();
    m_subjectNoteAt = 0;
    m_pendingCr = false;
    m_dashLines.clear();
    // A long sender or subject line made room that the next mails do not need.
    if (m_piece.size() > 2 * PieceBytes)
        m_piece = QByteArray();
}

void MailGrader::note(const QString &text)
{
    if (m_holdNotes)
        m_heldNotes.append(text);
    else
        m_notes(text);
}

void MailGrader::releaseHeldNotes()
{
    m_holdNotes = false;
    const QStringList held = std::exchange(m_heldNotes, {});
    for (const QString &text : held)
        m_notes(text);
}

QString MailGrader::where() const
{
    return QStringLiteral("%1 line %2").arg(m_path).arg(m_lineNumber);
}

// A line of more than 4 characters that begins with "from" in any case.
void MailGrader::senderTest(QStringView line)
{
    const qsizetype at = line.indexOf(QLatin1Char('@')) + 1;
    if (at > PositionLimit)
        throw LabError(ErrorKind::Overflow, where(),
                       QStringLiteral("sender \"@\" at position %1").arg(at))
            .at(m_path, int(m_lineNumber));
    if (at == 0) {
        m_sheet.cell(SenderErrorCell);
        if (m_senders)
            m_senders(SenderErrorCell);
        note(m_fileName + DomainErrorNote);
        return;
    }
    if (at <= ExamNumberLength)
        throw LabError(
            ErrorKind::InvalidArgument, where(),
            QStringLiteral("sender \"@\" at position %1, fewer than %2 characters before it")
                .arg(at)
                .arg(ExamNumberLength))
            .at(m_path, int(m_lineNumber));
    m_sheet.cell(line.sliced(at - 1 - ExamNumberLength, ExamNumberLength).toString());
    if (m_senders)
        m_senders(senderAsWritten(line));
}

// A line of more than 7 characters that begins with "subject" in any case.
void MailGrader::subjectTest(QStringView line)
{
    m_findings.SubjectSeen = true;
    if (line == m_subject.line) {
        m_findings.SubjectScore = FullScore;
        m_subjectOpen = false;
    } else if (line.contains(m_subject.text)) {
        // A later field in plain text is the one a mail reader shows.
        m_subjectOpen = false;
        note(m_fileName);
    } else {
        m_findings.SubjectScore = NoScore;
        // Before the first empty line this is the header's Subject field.
        m_subjectOpen = !m_findings.BlankSeen;
        if (m_subjectOpen) {
            m_holdNotes = true;
            m_subjectNoteAt = m_heldNotes.size();
        }
    }
}

// The five tests in their order. Only one of the prefix tests can apply (by the first byte),
// the blank test only to an empty line, so each runs alone; the byte lengths stand for
// character lengths as longerThan explains. Most lines meet no test, which this tells first:
// by the first byte (a line whose first byte begins no test is done), then for a line of
// eight bytes or more by its first bytes at once, against the four prefixes in either case
// (gradeLine then makes the exact tests).
inline void MailGrader::gradeLineInline(QByteArrayView line)
{
    ++m_lineNumber;
    if (line.isEmpty())
        m_findings.BlankSeen = true;
    else if (FirstByteTests[static_cast<unsigned char>(line.front())] != NoTest)
        gradeLineCandidate(line);
}

// A line whose first byte begins a test (or a boundary line).
void MailGrader::gradeLineCandidate(QByteArrayView line)
{
    if (line.size() >= 8) {
        const quint64 head = qFromLittleEndian<quint64>(line.data());
        if ((head & DashesMask) == Dashes) {
            if (m_lineBase)
                m_dashLines.append(line.data() - m_lineBase);
            return;
        }
        const quint64 folded = head & CaseFold;
        if ((folded & FromMask) == FromUpper || (folded & SubjectMask) == SubjectUpper ||
            (folded & CcMask) == CcUpper || (head & ContentMask) == ContentPrefix)
            gradeLine(line);
    } else if (line.size() >= 2 && line[0] == '-' && line[1] == '-') {
        if (m_lineBase)
            m_dashLines.append(line.data() - m_lineBase);
    } else {
        gradeLine(line);
    }
}

void MailGrader::gradeLine(QByteArrayView line)
{
    switch (FirstByteTests[static_cast<unsigned char>(line.front())]) {
    case SenderTest:
        if (line.size() > 4 && startsLowered(line, "from"))
            senderTest(decodeLine(line));
        break;
    case SubjectTest:
        if (line.size() > 7 && startsLowered(line, "subject"))
            subjectTest(decodeLine(line));
        break;
    case CcTest:
        if (startsLowered(line, "cc") && longerThan(line, 4))
            m_findings.CcSeen = true;
        break;
    case ContentTest:
        if (line.size() > 3 && m_findings.BlankSeen && line.startsWith("MDc"))
            m_findings.ContentSeen = true;
        break;
    default:
        break;
    }
}

void MailGrader::gradeText(QByteArrayView bytes)
{
    try {
        m_pendingCr = false;
        m_lineBase = bytes.data();
        m_dashLines.clear();
        const qsizetype pos = gradeLines(bytes.data(), 0, bytes.size());
        // The end of the text ends the last line, unless the text ended with its line end.
        if (pos < bytes.size())
            gradeLineInline(bytes.sliced(pos));
    } catch (...) {
        // The notes met before the failing line are shown before the failure.
        releaseHeldNotes();
        throw;
    }
    MailInput mail(bytes);
    mail.setDashLines(&m_dashLines);
    readMimeFallback(mail);
}

void MailGrader::gradeFile(int fd)
{
    const qsizetype pieceBytes = g_pieceBytes > 0 ? g_pieceBytes : PieceBytes;
    qsizetype start = 0;  // where the line not ended yet begins in m_piece
    qsizetype filled = 0; // the bytes of m_piece read from the file
    bool whole = true;    // m_piece begins with the whole mail read so far
    qint64 total = 0;     // the bytes read from the file
    try {
        m_pendingCr = false;
        for (;;) {
            // Room for a piece: the ended lines go first, then the room grows as needed.
            if (m_piece.size() - filled < pieceBytes && start > 0) {
                std::memmove(m_piece.data(), m_piece.constData() + start, size_t(filled - start));
                filled -= start;
                start = 0;
                whole = false;
                m_dashLines.clear();
            }
            if (m_piece.size() - filled < pieceBytes)
                m_piece.resize(std::max(filled + pieceBytes, 2 * pieceBytes));
            const ssize_t got = ::read(fd, m_piece.data() + filled, size_t(pieceBytes));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError(ErrorKind::OpenFailed, m_path, errno);
            }
            if (got == 0)
                break;
            total += got;
            // Once the mail is no longer held whole, the mail reader reads it from its file.
            m_lineBase = whole ? m_piece.constData() : nullptr;
            const qsizetype size = filled + qsizetype(got);
            start += gradeLines(m_piece.constData() + start, filled - start, size - start);
            filled = size;
            const QByteArrayView rest(m_piece.constData() + start, filled - start);
            if (rest.size() > LineHeadBytes && !startsLowered(rest, "from") &&
                !startsLowered(rest, "subject")) {
                filled = start + LineHeadBytes;
                whole = false;
                m_lineBase = nullptr;
                m_dashLines.clear();
            }
        }
        // The end of the file ends the last line, unless the file ended with its line end.
        if (start < filled)
            gradeLineInline(QByteArrayView(m_piece.constData() + start, filled - start));
    } catch (...) {
        releaseHeldNotes();
        throw;
    }
    // A mail that came whole into m_piece is read there; a larger one again from its file.
    if (whole) {
        MailInput mail(QByteArrayView(m_piece.constData(), filled));
        mail.setDashLines(&m_dashLines);
        readMimeFallback(mail);
    } else
        readMimeFallback(MailInput(fd, total, m_path));
}

// A right subject or text that the mail client encoded otherwise than the line tests expect:
// an encoded subject scores as its decoded text does, and the content counts when the text a
// mail reader shows first begins with "07". The notes held for the subject go out after it.
void MailGrader::readMimeFallback(const MailInput &mail)
{
    try {
        if (m_subjectOpen) {
            if (const std::optional<MimeSubject> subject = readSubject(mail)) {
                if (subject->encoded && subject->text == m_subject.text)
                    m_findings.SubjectScore = FullScore;
                else if (subject->text.contains(m_subject.text))
                    m_heldNotes.insert(m_subjectNoteAt, m_fileName);
            }
        }
        if (!m_findings.ContentSeen && readFirstText(mail).startsWith(ExamContentStart))
            m_findings.ContentSeen = true;
    } catch (...) {
        releaseHeldNotes();
        throw;
    }
    releaseHeldNotes();
}

// Grades the lines that end in data[from, size), the first of them begun at data[0] (bytes
// before `from` hold no line end), and returns where the line not ended yet begins.
qsizetype MailGrader::gradeLines(const char *data, qsizetype from, qsizetype size)
{
    qsizetype pos = 0; // start of the line being read
    if (m_pendingCr && from < size) {
        m_pendingCr = false;
        if (data[from] == '\n')
            pos = from + 1;
    }
    LineCursor cursor{this, data, size, pos, m_lineNumber};
    qsizetype scanned = from;
#if defined(LAB_MAIL_BLOCK_SCAN)
    cursor.data += from; // the blocks' offsets count from `from`
    cursor.size -= from;
    cursor.pos -= from;
    scanned += wideBlockScan() ? scanBlocksWide(data + from, size - from, cursor)
                               : scanBlocks(data + from, size - from, cursor);
    cursor.data = data;
    cursor.size = size;
    cursor.pos += from;
#endif
    // The rest, with the line ends every reader of the suite uses.
    const QByteArrayView bytes(data, size);
    for (qsizetype next = 0; scanned < size; scanned = next) {
        const qsizetype end = lineEndAt(bytes, std::max(scanned, cursor.pos), &next);
        if (end < size)
            cursor(end);
    }
    m_lineNumber = cursor.lineNumber;
    return cursor.pos;
}

// Line ends as lineEndAt tells: a carriage return or line feed at `end` ends the line that
// began at `pos`; a line feed right after a carriage return is passed over. The lines are
// counted here and the count handed to the grader only for a line that meets a test (its
// failure names the line), and at the end.
inline void MailGrader::LineCursor::operator()(qsizetype end)
{
    if (end < pos)
        return; // the line feed of a CR LF, passed over already
    ++lineNumber;
    if (end == pos) {
        grader->m_findings.BlankSeen = true;
    } else if (FirstByteTests[static_cast<unsigned char>(data[pos])] != NoTest) {
        grader->m_lineNumber = lineNumber;
        grader->gradeLineCandidate(QByteArrayView(data + pos, end - pos));
    }
    pos = end + 1;
    if (data[end] == '\r') {
        if (pos == size)
            grader->m_pendingCr = true;
        else if (data[pos] == '\n')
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

QStringList gradingDoneLines(const MailGradingSummary &summary)
{
    QStringList lines{GradingDoneText};
    const QString sheets =
        u"成绩在 %1 和 %2"_s.arg(shownName(summary.sheet), shownName(summary.workbook));
    if (summary.mails == 0)
        lines.append(
            u"%1 中没有找到邮件（*.eml），成绩表为空；"_s.arg(shownName(summary.mailFolder)) +
            sheets);
    else
        lines.append(u"批阅了 %1 封邮件，"_s.arg(summary.mails) + sheets);
    return lines;
}

namespace {

// How far the workers may grade ahead of the mail being handed on.
constexpr qsizetype MailLookAhead = 64;

// One worker's grader, with the memory sheet, rows and notes its mails go into.
struct MailWorker
{
    SheetWriter sheet{SheetWriter::InMemory{}};
    MailRows rows;
    QStringList notes;
    MailGrader grader;

    explicit MailWorker(const ExamSubject &subject)
        : grader(
              sheet,
              [this](const QString &note) {
                  rows.note(note);
                  notes.append(note);
              },
              subject, [this](const QString &examNumber) { rows.sender(examNumber); })
    {
        sheet.setRowListener(&rows);
    }
    MailWorker(const MailWorker &) = delete;
    MailWorker &operator=(const MailWorker &) = delete;
};

// What grading one mail gave: the bytes of oe2.xls its cells make (its row end included when
// the row was ended), its row, the notes in the order made, and the failure that stopped it.
struct GradedMail
{
    QByteArray sheetBytes;
    QList<MailRow> rows;
    QStringList notes;
    std::exception_ptr failure;
};

} // namespace

MailGradingSummary GradeMails(const QString &appFolder, const NoteSink &notes)
{
    ExamSubject subject = loadExamSubject(appFolder);
    const MailBookTitle title{loadExamData(appFolder).examTitle(), QDate::currentDate()};
    // The mails are listed before the sheet is opened: a folder without ornel/ is the wrong
    // folder, and it leaves the sheets of an earlier run as they are.
    QString spelt;
    FileHandle folder =
        openFolderIn(FolderRef(appFolder), QLatin1StringView(MailFolder), false, true, &spelt);
    const QString mailFolder = joinPath(appFolder, spelt);
    const MailFolderReader reader(mailFolder, folder.get());
    const QStringList names =
        listEntries(mailFolder, std::move(folder), QLatin1StringView(MailPattern));

    MailGradingSummary summary;
    summary.mailFolder = mailFolder;
    summary.sheet = joinPath(appFolder, QLatin1StringView(MailSheetFile));
    summary.workbook = joinPath(appFolder, QLatin1StringView(MailWorkbookFile));
    SheetWriter sheet(summary.sheet);
    // The workbook of an earlier run goes with the sheet it was made from.
    removeFileIfThere(summary.workbook);

    // A few mails are graded at once, each in full by one worker (its cells, row and notes
    // kept in memory), and handed on in listing order: the sheet, the notes and the rows are
    // those of grading one mail after the other. A mail's grading reads only that mail.
    const unsigned threads = workThreads();
    std::vector<std::unique_ptr<MailWorker>> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<MailWorker>(subject));
    QList<MailRow> rows;
    workInOrder<GradedMail>(
        names.size(), threads, MailLookAhead,
        [&](qsizetype i, unsigned self) {
            MailWorker &worker = *workers[self];
            const QString &name = names[i];
            const QString path = joinPath(mailFolder, name);
            GradedMail result;
            try {
                const FileHandle mail = reader.open(name, path);
                worker.grader.beginMail(name, path);
                worker.grader.gradeFile(mail.get());
                worker.grader.endMail();
            } catch (...) {
                result.failure = std::current_exception();
            }
            result.sheetBytes = worker.sheet.takeBytes();
            result.rows = worker.rows.takeRows();
            result.notes = std::exchange(worker.notes, {});
            return result;
        },
        [&](qsizetype, GradedMail result) {
            // What a mail's grading wrote before it failed stays in oe2.xls.
            sheet.writeBytes(result.sheetBytes);
            for (const QString &note : result.notes)
                notes(note);
            rows.append(std::move(result.rows));
            if (result.failure)
                std::rethrow_exception(result.failure);
        });
    sheet.close();
    WriteMailWorkbook(summary.workbook, rows, title);
    summary.mails = names.size();
    return summary;
}

} // namespace lab::mail
