/*
 * Builds a made-up exam on disk: the two key files, then for each examinee an answer folder and,
 * for some, a mail folder. makeSampleExam draws each examinee's questions, answers, saves and mail
 * state into an Examinee, and writeExaminee turns that description into files, so a test can fill
 * an Examinee by hand and use the same writer. One Dice is passed through the whole loop, which
 * makes an exam repeatable from its seed. Adding, removing or reordering a draw therefore changes
 * everything drawn after it. Failures to create a folder or set a file's size are thrown as
 * LabError.
 */
#include "SampleExam.h"

#include "CheckConstants.h"
#include "PaperGrade.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"
#include "ScrambleCodec.h"

#include <QDir>
#include <QFile>

#include <random>

namespace lab::sample {

namespace {

// Takes the letter's place in an item left unanswered, so the line still has an item for that
// question.
const QString UnansweredMark = QStringLiteral("NULL");

const QStringList Surnames = {
    QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("刘"),
    QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"),
    QStringLiteral("周"), QStringLiteral("吴"), QStringLiteral("徐"), QStringLiteral("孙"),
};
const QStringList GivenNames = {
    QStringLiteral("伟"),   QStringLiteral("芳"),   QStringLiteral("娜"), QStringLiteral("洋"),
    QStringLiteral("静"),   QStringLiteral("磊"),   QStringLiteral("敏"), QStringLiteral("晓明"),
    QStringLiteral("丽华"), QStringLiteral("建国"), QStringLiteral("涛"), QStringLiteral("海燕"),
};

// The source of chance for the sample. Each call advances the one engine, so a Dice is handed on
// by reference; a copy would repeat the same draws.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_engine(seed) {}
    // The distribution includes both ends, hence n - 1: below(8) gives 0 to 7. n must be at least
    // 1.
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    // below(100) gives 0 to 99, so chance(0) never holds, chance(100) always does and chance(30)
    // holds for 0 to 29.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 m_engine;
};

// `title` is the whole element with its tags, not just the text. With upperTags only the two tags
// change case and the title text stays as it is, which gives pages whose markup differs but whose
// title is the same.
QByteArray htmlPage(const QString &title, bool upperTags)
{
    QString element = title;
    if (upperTags)
        element = element.replace(QStringLiteral("<title>"), QStringLiteral("<TITLE>"))
                      .replace(QStringLiteral("</title>"), QStringLiteral("</TITLE>"));
    return ansiLines({QStringLiteral("<html>"), QStringLiteral("<head>"),
                      QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                     "charset=gb2312\">"),
                      element, QStringLiteral("</head>"),
                      QStringLiteral("<body><p>计算机应用基础</p></body>"),
                      QStringLiteral("</html>")});
}

// Builds text of exactly `size` bytes by repeating a sentence past the mark and cutting off the
// rest.
QByteArray textPage(qint64 size)
{
    QByteArray bytes = ansiLines({QStringLiteral("计算机应用基础"), QString()});
    while (bytes.size() < size)
        bytes.append(toAnsi(QStringLiteral("信息技术的发展改变了人们的生活。\r\n")));
    // The length counts bytes, not characters, so the cut may fall inside a two-byte character or
    // between the final carriage return and line feed.
    bytes.truncate(size);
    return bytes;
}

// What an examinee saved for the page question `row`: right, a little wrong, or of another kind.
QList<SavedEntry> savedPage(const check::PageRow &row, Dice &dice)
{
    const QString stem = QString::fromLatin1(check::PageStem);
    const bool upper = dice.chance(30);
    // below(201) gives 0 to 200, so the size lies from 100 bytes under the row's to 100 bytes over
    // it, both ends included.
    const qint64 nearTxt = row.TxtSize + dice.below(201) - 100;
    const qint64 nearMht = row.MhtSize + dice.below(201) - 100;
    // Faces 0 and 1 share the right save, so about a quarter of the examinees do what was asked;
    // face 7 falls to the default and saves nothing.
    switch (dice.below(8)) {
    case 0: // the form asked for, done right
    case 1:
        switch (row.SaveKind) {
        case 1:
            // The second entry is a folder: its last field is true, and writeExaminee then looks
            // at neither its content nor its size.
            return {{stem + QStringLiteral(".htm"), htmlPage(row.PageTitle, upper)},
                    {stem + QStringLiteral(".files"), {}, -1, true}};
        case 2:
            // Only the first line is real content; the file is then grown to nearMht bytes.
            return {{stem + QStringLiteral(".mht"), "MIME-Version: 1.0\r\n", nearMht}};
        case 3:
            return {{stem + (dice.chance(50) ? QStringLiteral(".html") : QStringLiteral(".htm")),
                     htmlPage(row.PageTitle, upper)}};
        default:
            return {{stem + QStringLiteral(".txt"), textPage(nearTxt)}};
        }
    case 2: // a page without its companion folder
        return {{stem + QStringLiteral(".htm"), htmlPage(row.PageTitle, upper)}};
    case 3: // a text file of the wrong length
        // Starts at 101 over the row's size, one byte past the widest size nearTxt can take, and
        // goes up to 400 over.
        return {{stem + QStringLiteral(".txt"), textPage(row.TxtSize + 101 + dice.below(300))}};
    case 4: // the wrong page under another name
        return {
            {QStringLiteral("page.htm"), htmlPage(QStringLiteral("<title>无标题</title>"), upper)}};
    case 5: // a web archive, whatever was asked
        return {{stem + QStringLiteral(".mht"), "MIME-Version: 1.0\r\n", nearMht},
                {stem + QStringLiteral(".txt"), textPage(nearTxt)}};
    case 6: // only a word-processor document
        return {{QStringLiteral("vexa.doc"), "\xd0\xcf\x11\xe0", 19456}};
    default:
        return {};
    }
}

// Works like savedPage for the picture question. The files hold just the opening bytes of their
// format and get their length from the size field, so they can't be opened as pictures.
QList<SavedEntry> savedPicture(const check::PictureRow &row, Dice &dice)
{
    const QString stem = QString::fromLatin1(check::PictureStem);
    // A row with a positive GifSize uses gif and that size; otherwise jpg and JpgSize. Format,
    // size and opening bytes must be chosen by the same test to fit together.
    const QString format = row.GifSize > 0 ? QStringLiteral("gif") : QStringLiteral("jpg");
    const qint32 size = row.GifSize > 0 ? row.GifSize : row.JpgSize;
    const QByteArray start =
        format == QLatin1String("gif") ? QByteArray("GIF89a") : QByteArray("\xff\xd8\xff\xe0");
    switch (dice.below(8)) {
    case 0:
        return {
            {stem + QStringLiteral(".bmp"), "BM",
             row.BmpAlternateSize != 0 && dice.chance(50) ? row.BmpAlternateSize : row.BmpSize}};
    case 1:
        return {{stem + QLatin1Char('.') + format, start, size}};
    case 2: // one byte short
        return {{stem + QStringLiteral(".bmp"), "BM", row.BmpSize - 1}};
    case 3: // the right picture under another name
        return {{QStringLiteral("photo.") + format, start, size}};
    case 4: // a format the task did not ask for
        return {{stem + QStringLiteral(".jpeg"), "\xff\xd8\xff\xe0", 20480}};
    case 5: // two saves of which one is wrong
        return {{stem + QStringLiteral(".bmp"), "BM", row.BmpSize},
                {stem + QStringLiteral(".gif"), "GIF89a", 3000 + dice.below(1000)}};
    case 6: // another picture under a name of its own
        return {{QStringLiteral("图片.bmp"), "BM", row.BmpSize / 2 + 1}};
    default:
        return {};
    }
}

// Makes the ten items of one examinee's line. `letters` holds the answers possible for the kind of
// question, and `keys` those of the paper set the examinee sat.
QString answersLine(QChar kind, int paperSet, const std::array<QChar, 10> &keys, Dice &dice,
                    const QString &letters)
{
    QString line;
    for (int q = 1; q <= 10; ++q) {
        const int roll = dice.below(100);
        QString answer;
        // Rolls 0 to 69 copy the key, 70 to 89 take a letter at random and 90 to 99 leave the
        // answer empty. A random letter can also hit the key, so about 80 in 100 true/false items
        // come out right (70 + 20/2) and about 75 choice items (70 + 20/4).
        if (roll < 70)
            answer = keys[size_t(q - 1)];
        else if (roll < 90)
            answer = letters[dice.below(int(letters.size()))];
        line += answerItem(kind, paperSet, q, answer);
    }
    return line;
}

} // namespace

void writeScrambled(const QString &path, const QByteArray &plain, quint8 key)
{
    QByteArray bytes = plain;
    // Each byte is changed on its own with the same key, whatever its position, so the file keeps
    // the length of the plain text.
    for (char &c : bytes)
        c = char(ScrambleByte(quint8(c), key));
    writeFileInPlace(path, bytes);
}

void writeSized(const QString &path, qint64 size, const QByteArray &start)
{
    // A `start` longer than `size` is cut here, and the resize below then only ever has to grow
    // the file. It needs the file to exist already.
    writeFileInPlace(path, start.left(size));
    QFile file(path);
    if (!file.resize(size))
        throw LabError(ErrorKind::WriteFailed, path, file.errorString());
}

void makeFolders(const QString &path)
{
    // mkpath also succeeds when the folder is already there, so callers needn't check first.
    if (!QDir().mkpath(path))
        throw LabError(ErrorKind::PathFileAccess, path, QStringLiteral("cannot create folder"));
}

QString answerItem(QChar kind, int paperSet, int question, const QString &answer)
{
    // Question 7 of set 2 answered D gives "X2_7D+"; left empty, it gives "X2_7NULL+". Question 10
    // makes the item one character longer, so items have no fixed width.
    return QString(kind) + QString::number(paperSet) + QLatin1Char('_') +
           QString::number(question) + (answer.isEmpty() ? UnansweredMark : answer) +
           QLatin1Char('+');
}

QByteArray answerPlain(const Examinee &e)
{
    // Tests for null, not for empty: an override set to an empty but non-null array is used and
    // gives an answer file without content.
    if (!e.answerPlainOverride.isNull())
        return e.answerPlainOverride;
    return ansiLines({e.examNumber, e.name, QStringLiteral("2026-12-30 09:00:00"),
                      QStringLiteral("192.168.1.23"), e.pageLine, e.pictureLine,
                      QStringLiteral("判断题 选择题"), e.trueFalseLine, e.choiceLine,
                      QStringLiteral("END")});
}

QByteArray typingPlain(const Examinee &e)
{
    return ansiLines({e.examNumber, QStringLiteral("用时 10 分钟"), e.typingLine});
}

QStringList rightEmailLines(const QString &examNumber, const QString &domain)
{
    // makeSampleExam spoils single lines of this list by index, so their order matters there: 1 is
    // the mail address, 2 the first of the two domain lines.
    return {examNumber, examNumber + QLatin1Char('@') + domain, domain, domain};
}

void writeExaminee(const QString &appFolder, const Examinee &e, quint8 key)
{
    const QString results = joinPath(appFolder, QString::fromLatin1(check::ResultFolder));
    // Folder names are appended as they are: a backslash in one is part of the name.
    const QString folder = results + QLatin1Char('/') + e.folderName();
    // Made whatever the write flags say, so an examinee with every flag off still leaves an answer
    // folder.
    makeFolders(folder);
    if (e.writeAnswers)
        writeScrambled(joinPath(folder, QString::fromLatin1(check::ScrambledAnswers)),
                       answerPlain(e), key);
    if (e.writeTyping)
        writeScrambled(joinPath(folder, QString::fromLatin1(check::ScrambledTyping)),
                       typingPlain(e), key);
    if (e.writeEmail)
        writeFileInPlace(joinPath(folder, QString::fromLatin1(check::MailSettings)),
                         ansiLines(e.emailLines));

    const QString savedIn =
        e.inPaperFolder ? joinPath(folder, QString::fromLatin1(check::PaperFolder)) : folder;
    if (e.inPaperFolder)
        makeFolders(savedIn);
    // The folder flag is tested first, then the size. A size of 0 gives an empty file, while the
    // default of -1 writes the content at its own length.
    for (const SavedEntry &entry : e.saved) {
        const QString path = joinPath(savedIn, entry.name);
        if (entry.folder)
            makeFolders(path);
        else if (entry.size >= 0)
            writeSized(path, entry.size, entry.content);
        else
            writeFileInPlace(path, entry.content);
    }

    // The mail folder lies beside the answer folder and bears the exam number alone, without the
    // name. Empty and WithMail both get the data file; what tells them apart is the .eml file.
    if (e.mail != MailFolder::Missing) {
        const QString mailFolder = results + QLatin1Char('/') + e.examNumber;
        makeFolders(mailFolder);
        writeFileInPlace(joinPath(mailFolder, QStringLiteral("userdata.rec")), "\x01\x00\x00\x00");
        if (e.mail == MailFolder::WithMail)
            writeFileInPlace(joinPath(mailFolder, QStringLiteral("1212121212.eml")),
                             ansiLines({QStringLiteral("Subject: 考试通知"), QString(),
                                        QStringLiteral("请按时参加考试。")}));
    }
}

// Rolls its own Dice, so the keys depend on the seed alone and a caller can get the keys of a
// sample exam again from its seed. All true/false sets are drawn before the choice sets.
SampleKeys makeSampleKeys(quint32 seed)
{
    Dice dice(seed);
    SampleKeys keys;
    const QString choices = QStringLiteral("ABCD");
    for (auto &set : keys.trueFalse)
        for (QChar &key : set)
            key = dice.chance(50) ? QLatin1Char('T') : QLatin1Char('F');
    for (auto &set : keys.choice)
        for (QChar &key : set)
            key = choices[dice.below(4)];
    return keys;
}

void writeAnswerKeys(const QString &appFolder, const SampleKeys &keys)
{
    const QStringList setNames = {QStringLiteral("第一套"), QStringLiteral("第二套"),
                                  QStringLiteral("第三套")};
    QStringList trueFalse;
    QStringList choice;
    for (int s = 0; s < 3; ++s) {
        trueFalse << QStringLiteral("----------") + setNames[s] + QStringLiteral("----------");
        choice << QStringLiteral("----------") + setNames[s] + QStringLiteral("----------");
        for (int q = 1; q <= 10; ++q) {
            // The second set (s == 1) has its true/false letters in lower case, so the key file
            // holds both spellings. The question text is the same throughout and has no bearing on
            // the key.
            trueFalse << QStringLiteral("%1. 第%2题：计算机断电后内存中的数据会丢失。  %3")
                             .arg(q)
                             .arg(q)
                             .arg(s == 1 ? keys.trueFalse[size_t(s)][size_t(q - 1)].toLower()
                                         : keys.trueFalse[size_t(s)][size_t(q - 1)]);
            // A choice question takes seven lines: the question, four options, the key line and a
            // blank one. Questions 4 and 8 spell the key line "key=", the others "KEY=".
            choice << QStringLiteral("%1. 第%2题：下列设备中属于输入设备的是").arg(q).arg(q)
                   << QStringLiteral("A. 显示器") << QStringLiteral("B. 键盘")
                   << QStringLiteral("C. 打印机") << QStringLiteral("D. 绘图仪")
                   << (q % 4 == 0 ? QStringLiteral("key=") : QStringLiteral("KEY=")) +
                          keys.choice[size_t(s)][size_t(q - 1)]
                   << QString();
        }
    }
    writeFileInPlace(joinPath(appFolder, QString::fromLatin1(check::KeyFileTrueFalse)),
                     ansiLines(trueFalse));
    writeFileInPlace(joinPath(appFolder, QString::fromLatin1(check::KeyFileChoice)),
                     ansiLines(choice));
}

QList<Examinee> makeSampleExam(const QString &appFolder, int count, quint32 seed)
{
    Dice dice(seed);
    // Uses the same seed but a separate Dice, so drawing the keys doesn't shift the draws for the
    // examinees.
    const SampleKeys keys = makeSampleKeys(seed);
    makeFolders(joinPath(appFolder, QString::fromLatin1(check::ResultFolder)));
    writeAnswerKeys(appFolder, keys);
    const quint8 key = LoadScrambleKey(appFolder);
    const check::GradeTables tables = check::makeGradeTables();
    const QString domain = QString::fromLatin1(check::DefaultExamMailDomain);

    QList<Examinee> examinees;
    for (int i = 0; i < count; ++i) {
        Examinee e;
        // Padded to four digits: i = 0 gives 010001. Past 9999 the number grows by a digit and
        // isn't cut, so it stays unique even though names repeat.
        e.examNumber = QStringLiteral("01%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        e.name = Surnames[dice.below(int(Surnames.size()))] +
                 GivenNames[dice.below(int(GivenNames.size()))];
        // Goes round 1, 2, 3 without a draw, so any three examinees in a row cover all paper sets.
        const int paperSet = 1 + i % 3;
        // Question numbers count from 1, as the answer file's lines show them; the table lookups
        // below subtract 1 again.
        const int page = 1 + dice.below(check::PageStemRows);
        const int picture = 1 + dice.below(check::PictureRows);
        e.pageLine = QStringLiteral("%1 网页题").arg(page);
        e.pictureLine = QStringLiteral("%1 图片题").arg(picture);
        e.trueFalseLine =
            answersLine(QLatin1Char('J'), paperSet, keys.trueFalse[size_t(paperSet - 1)], dice,
                        QStringLiteral("TF"));
        e.choiceLine = answersLine(QLatin1Char('X'), paperSet, keys.choice[size_t(paperSet - 1)],
                                   dice, QStringLiteral("ABCD"));
        // About one in ten gets a count with a decimal part, such as "120.5 字"; the others have an
        // accuracy after the count.
        e.typingLine = dice.chance(10) ? QStringLiteral("%1.5 字").arg(dice.below(300))
                                       : QStringLiteral("%1 字 正确率98%").arg(dice.below(400));
        e.emailLines = rightEmailLines(e.examNumber, domain);
        // Three of six faces spoil the mail settings: no mail at all, an address in upper case, or
        // a different name on the third line. The other half stays right.
        switch (dice.below(6)) {
        case 0:
            e.emailLines = {QStringLiteral("No email")};
            break;
        case 1:
            e.emailLines[1] = e.emailLines[1].toUpper();
            break;
        case 2:
            e.emailLines[2] = QStringLiteral("mail.") + domain;
            break;
        default:
            break;
        }
        e.inPaperFolder = !dice.chance(15);
        e.saved = savedPage(tables.PageTable[size_t(page - 1)], dice) +
                  savedPicture(tables.PictureTable[size_t(picture - 1)], dice);
        // 0 to 3 gives a folder with mail, 4 to 7 one without mail, and 8 or 9 none: 40, 40 and 20
        // in 100.
        const int mail = dice.below(10);
        e.mail = mail < 4   ? MailFolder::WithMail
                 : mail < 8 ? MailFolder::Empty
                            : MailFolder::Missing;
        writeExaminee(appFolder, e, key);
        examinees.append(e);
    }
    // Bears the first examinee's folder name plus ".rar", so result/ also holds a plain file among
    // the folders. An exam of no examinees has no name to use and gets no archive.
    if (!examinees.isEmpty()) // an archive the staff left after unpacking it
        writeSized(joinPath(joinPath(appFolder, QString::fromLatin1(check::ResultFolder)),
                            examinees.first().folderName() + QStringLiteral(".rar")),
                   4096, "Rar!");
    return examinees;
}

} // namespace lab::sample
