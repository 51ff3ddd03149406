#include "ObjectiveGrade.h"

#include "CheckConstants.h"
#include "GradeText.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"
#include "Sheet.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::check {

namespace {

const QString SubtotalCell = QStringLiteral(" ");
const QString RightCell = QStringLiteral("1");
const QString WrongCell = QStringLiteral("0");
// What is left of an answer line once it is this short holds no item.
constexpr qsizetype LeftoverLength = 5;
// Positions within an item, counted from 1.
constexpr qsizetype PaperSetPosition = 2;
constexpr qsizetype QuestionStart = 4;
// Characters of an item besides its question number: answered, and with a four-character
// mark in place of the answer letter.
constexpr qsizetype AnsweredOverhead = 5;
constexpr qsizetype UnansweredOverhead = 8;

QString whereLine(const QString &path, int line)
{
    return QStringLiteral("%1, line %2").arg(path).arg(line);
}

// The lines of a plain copy, split as text files are read: a carriage return ends a line, a
// line feed right after it is passed over, the end of the bytes ends the last line.
class PlainLines
{
public:
    explicit PlainLines(const PlainCopy &copy) : m_copy(copy) {}

    QByteArray readLineBytes()
    {
        const QByteArray &bytes = m_copy.bytes;
        if (m_pos >= bytes.size())
            throw LabError(ErrorKind::InputPastEnd, m_copy.path);
        qsizetype end = bytes.indexOf('\r', m_pos);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        if (m_pos < bytes.size() && bytes[m_pos] == '\n')
            ++m_pos;
        return line;
    }
    QString readLine() { return fromAnsi(readLineBytes()); }
    void skipLines(int count)
    {
        for (int i = 0; i < count; ++i)
            readLineBytes();
    }

private:
    const PlainCopy &m_copy;
    qsizetype m_pos = 0;
};

PlainCopy readPlainCopy(const QString &path)
{
    return PlainCopy{path, readWholeFile(path)};
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

int openOrThrow(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    return fd;
}

// Writes `bytes` over the file from its start and cuts off whatever of an older content lies
// beyond them.
void overwrite(int fd, const QByteArray &bytes, const QString &path)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(ErrorKind::WriteFailed, path, errno);
        }
        done += put;
    }
    if (qint64(st.st_size) > qint64(bytes.size()) && ::ftruncate(fd, off_t(bytes.size())) != 0)
        throwSystemError(ErrorKind::WriteFailed, path, errno);
}

// The codec's 16-bit byte counter: files of up to 32766 bytes copy in full.
constexpr qint64 CounterLimit = 32767;

enum class LineKind { TrueFalse, Choice };

void gradeAnswerLine(const QString &line, LineKind kind, const KeyMatrix &keys,
                     const QString &lineWhere, SheetWriter &sheet)
{
    QStringView rest(line);
    int itemNumber = 0;
    while (rest.size() > LeftoverLength) {
        ++itemNumber;
        const qsizetype plus = firstPosition(rest, QLatin1Char('+'));
        const QStringView item = rest.left(plus);
        rest = rest.sliced(plus);
        const auto where = [&] {
            return QStringLiteral("%1, item %2 \"%3\"").arg(lineWhere).arg(itemNumber).arg(item);
        };

        const qsizetype n = item.size();
        if (n - 1 < 1)
            throw LabError(ErrorKind::InvalidArgument, where(), QStringLiteral("no answer letter"));
        const QChar answer = item[n - 2];
        const bool answered = kind == LineKind::TrueFalse
                                  ? (answer == QLatin1Char('T') || answer == QLatin1Char('F'))
                                  : answer != QLatin1Char('L');
        const qsizetype length = n - (answered ? AnsweredOverhead : UnansweredOverhead);
        if (length < 0)
            throw LabError(ErrorKind::InvalidArgument, where(),
                           QStringLiteral("item too short for its question number"));
        const QStringView digits =
            QuestionStart > n ? QStringView() : item.sliced(QuestionStart - 1).left(length);
        bool right = false;
        try {
            // The item's place in the file is spelled out only when it is to be reported.
            const qint16 question = toWhole16(LeadingNumber(digits), {});
            const qint16 set = toWhole16(LeadingNumber(item.mid(PaperSetPosition - 1, 1)), {});
            const QString &key = keys.at(set, question, {});
            right = key.size() == 1 && key[0] == answer;
        } catch (const LabError &error) {
            throw LabError(error.kind(), where(), error.detail());
        }
        sheet.cell(right ? RightCell : WrongCell);
    }
}

// The number before the first space of a line; a line without one cuts a length of -1.
double numberBeforeSpace(const QString &line, const QString &where)
{
    const qsizetype space = firstPosition(line, QLatin1Char(' '));
    if (space == 0)
        throw LabError(ErrorKind::InvalidArgument, where, QStringLiteral("no space in the line"));
    return LeadingNumber(QStringView(line).left(space - 1), where);
}

} // namespace

namespace {

// The scrambled file's bytes, read whole; refuses a folder and a file the 16-bit counter cannot
// step through (Overflow before a byte is read).
QByteArray readScrambled(int fd, const QString &path, qint64 *size)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwSystemError(ErrorKind::OpenFailed, path, errno);
    if (S_ISDIR(st.st_mode))
        throw LabError(ErrorKind::PathFileAccess, path);
    *size = qint64(st.st_size);
    if (*size > CounterLimit)
        throw LabError(ErrorKind::Overflow, path,
                       QStringLiteral("%1 bytes, at most %2").arg(*size).arg(ScrambleLimit));
    QByteArray bytes(qsizetype(*size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwSystemError(ErrorKind::OpenFailed, path, errno);
        if (n == 0)
            throw LabError(ErrorKind::InputPastEnd, path);
        got += n;
    }
    return bytes;
}

} // namespace

PlainCopy MakePlainCopy(const QString &answerFolder, const QString &scrambledName,
                        const QString &plainName, quint8 key)
{
    // The same copy as the codec's ScrambleCopy, except that the plain file is written over in
    // place and then cut to its new length rather than truncated first: a file system that
    // flushes a file emptied and rewritten on close (ext4) would otherwise stall on every
    // examinee of a second run. The file holds the same bytes afterwards, and is left empty
    // when the scrambled file cannot be read, as the codec leaves it.
    const QString sourcePath = joinPath(answerFolder, scrambledName);
    PlainCopy copy{joinPath(answerFolder, plainName), {}};
    Fd source(openOrThrow(sourcePath, O_RDONLY | O_CREAT));
    Fd target(openOrThrow(copy.path, O_WRONLY | O_CREAT));
    qint64 size = 0;
    try {
        copy.bytes = readScrambled(source.get(), sourcePath, &size);
    } catch (const LabError &) {
        overwrite(target.get(), {}, copy.path);
        throw;
    }
    for (char &c : copy.bytes)
        c = char(ScrambleByte(quint8(c), key));
    overwrite(target.get(), copy.bytes, copy.path);
    if (::close(target.release()) != 0)
        throwSystemError(ErrorKind::WriteFailed, copy.path, errno);
    // The counter cannot step past the last byte of a 32767-byte file.
    if (size == CounterLimit)
        throw LabError(ErrorKind::Overflow, sourcePath,
                       QStringLiteral("%1 bytes, at most %2").arg(size).arg(ScrambleLimit));
    return copy;
}

void GradeObjectiveAnswers(const PlainCopy &answers, const AnswerKeys &keys, SheetWriter &sheet)
{
    PlainLines reader(answers);
    reader.skipLines(TrueFalseLine - 1);
    gradeAnswerLine(reader.readLine(), LineKind::TrueFalse, keys.TrueFalseKey,
                    whereLine(answers.path, TrueFalseLine), sheet);
    sheet.cell(SubtotalCell);
    gradeAnswerLine(reader.readLine(), LineKind::Choice, keys.ChoiceKey,
                    whereLine(answers.path, ChoiceLine), sheet);
    sheet.cell(SubtotalCell);
}

void GradeObjectiveAnswers(const QString &answerFolder, const AnswerKeys &keys, SheetWriter &sheet)
{
    GradeObjectiveAnswers(readPlainCopy(joinPath(answerFolder, QString::fromLatin1(PlainAnswers))),
                          keys, sheet);
}

double ReadTypingCount(const PlainCopy &typing)
{
    PlainLines reader(typing);
    reader.skipLines(TypingCountLine - 1);
    return numberBeforeSpace(reader.readLine(), whereLine(typing.path, TypingCountLine));
}

double ReadTypingCount(const QString &plainPath)
{
    return ReadTypingCount(readPlainCopy(plainPath));
}

void GradeTyping(const QString &answerFolder, quint8 key, SheetWriter &sheet)
{
    const PlainCopy typing = MakePlainCopy(answerFolder, QString::fromLatin1(ScrambledTyping),
                                           QString::fromLatin1(PlainTyping), key);
    sheet.cell(NumberCell(ReadTypingCount(typing)));
}

QuestionNumbers ReadQuestionNumbers(const PlainCopy &answers)
{
    PlainLines reader(answers);
    reader.skipLines(PageQuestionLine - 1);
    QuestionNumbers numbers;
    const QString pageWhere = whereLine(answers.path, PageQuestionLine);
    numbers.page = toWhole16(numberBeforeSpace(reader.readLine(), pageWhere), pageWhere);
    const QString pictureWhere = whereLine(answers.path, PictureQuestionLine);
    numbers.picture = toWhole16(numberBeforeSpace(reader.readLine(), pictureWhere), pictureWhere);
    return numbers;
}

QuestionNumbers ReadQuestionNumbers(const QString &answerFolder)
{
    return ReadQuestionNumbers(
        readPlainCopy(joinPath(answerFolder, QString::fromLatin1(PlainAnswers))));
}

} // namespace lab::check
