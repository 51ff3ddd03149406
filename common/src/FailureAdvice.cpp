/*
 * Turns a caught exception into the text a window shows and installs the translations that text
 * goes through. windowFailureText builds a headline from the error's kind and item, then has
 * advice choose a sentence on what to do from the kind, the detail and the item. That choice also
 * looks at the disk as it is at that moment, for a file's encoding and permissions. Items and
 * details are compared as English words set where the error is thrown, so wording changed there
 * must be changed here too. Texts are looked up when built, so translators installed later do not
 * alter them.
 */
#include "FailureAdvice.h"

#include "AnsiText.h"
#include "FileSystem.h"

#include "LabError.h"
#include "ToolRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace lab {

namespace {

// The translation context of the failure texts.
class Failure
{
    // Gives the class a static tr() without QObject. The class name is the key the translation
    // files are searched by, so renaming it loses the translated texts.
    Q_DECLARE_TR_FUNCTIONS(Failure)
};

// Each case returns and there is no default, so a compiler that checks enum switches can point out
// a kind added without a text.
QString kindText(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileNotFound:
        return Failure::tr("File not found");
    case ErrorKind::PathNotFound:
        return Failure::tr("Folder not found");
    case ErrorKind::PathFileAccess:
        return Failure::tr("File cannot be used");
    case ErrorKind::InputPastEnd:
        return Failure::tr("File ends too early");
    case ErrorKind::SubscriptOutOfRange:
        return Failure::tr("Value out of range");
    case ErrorKind::Overflow:
        return Failure::tr("Too large");
    case ErrorKind::InvalidArgument:
        return Failure::tr("Invalid content or setting");
    case ErrorKind::OpenFailed:
        return Failure::tr("Cannot open file");
    case ErrorKind::WriteFailed:
        return Failure::tr("Cannot write file");
    case ErrorKind::DeleteFailed:
        return Failure::tr("Cannot delete file");
    case ErrorKind::RenameFailed:
        return Failure::tr("Cannot rename file");
    case ErrorKind::SocketFailed:
        return Failure::tr("Network operation failed");
    }
    return Failure::tr("Failure");
}

// Where an item names a line of a file: "<file>, line N …" or "<file> line N …".
struct LineRef
{
    QString file;
    int line = 0;
};

std::optional<LineRef> lineOf(const QString &item)
{
    static const QRegularExpression pattern(QStringLiteral("([^,]+?),? line (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(item);
    if (!match.hasMatch())
        return std::nullopt;
    return LineRef{match.captured(1).trimmed(), match.captured(2).toInt()};
}

// The file an item names: the text before its first ", " (a line, an item, a roster line).
QString fileOf(const QString &item)
{
    const qsizetype comma = item.indexOf(QStringLiteral(", "));
    const QString file = comma >= 0 ? item.left(comma) : item;
    // A relative name is resolved against the current working directory; the file need not exist.
    return QFileInfo(file).absoluteFilePath();
}

// Text saved as UTF-8 where GBK is read, by the suite's one rule (looksUtf8) on the file's
// first MiB.
bool savedAsUtf8(const QString &path)
{
    // Setting files may be UTF-8 as well as GBK: being UTF-8 is never their fault.
    if (path.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return false;
    try {
        // A missing file, a folder or a pipe throws here and ends as false below, so a failed look
        // never replaces the advice being built.
        const FileHandle file = openRegularFile(path);
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        const ssize_t got = ::read(file.get(), bytes.data(), size_t(bytes.size()));
        if (got <= 0)
            return false;
        bytes.truncate(qsizetype(got));
        if (got == 1 << 20) {
            // The last character may be cut by the 1 MiB mark: it is left out.
            qsizetype end = bytes.size();
            // Steps back over at most three continuation bytes to the lead byte, which is then
            // dropped with them. With a final E4 BD, whose third byte fell past the mark, BD is
            // stepped over and the text is cut before E4. A character that happens to be whole is
            // dropped too, which does no harm to the verdict.
            for (int back = 0; end > 0 && back < 3 && (uchar(bytes[end - 1]) & 0xC0) == 0x80;
                 ++back)
                --end;
            if (end > 0 && uchar(bytes[end - 1]) >= 0xC0)
                bytes.truncate(end - 1);
        }
        return looksUtf8(bytes);
    } catch (const LabError &) {
        return false;
    }
}

bool readOnly(const LabError &error, const QString &file)
{
    if (error.detail() == QLatin1String("read-only"))
        return true;
    // Asks the disk when the detail does not say it. Folders are left out, so they get the advice
    // to put a file there instead.
    const QFileInfo info(file);
    return info.isFile() && !info.isWritable();
}

QString advice(const LabError &error)
{
    const QString file = fileOf(error.item());
    const QFileInfo info(file);
    const QString utf8Advice =
        Failure::tr("The file is saved as UTF-8: save it as GBK (ANSI), e.g. with "
                    "iconv -f UTF-8 -t GBK, then run the tool again.");
    // Tested before the line and the kind, since this detail, which makeFolder gives, calls for
    // moving something away rather than correcting it.
    if (error.kind() == ErrorKind::PathFileAccess &&
        error.detail() == QLatin1String("already exists"))
        return Failure::tr("%1 exists already: if it is left from an earlier run, move it away, "
                           "then run the tool again.")
            .arg(file);
    // "<file>, for <roster> line N": the file made for that roster line failed, not the line.
    const bool madeForLine = error.item().contains(QStringLiteral(", for "));
    if (const std::optional<LineRef> line = madeForLine ? std::nullopt : lineOf(error.item())) {
        const QString lineFile = QFileInfo(line->file).absoluteFilePath();
        // The number is filled in before the path, so a "%1" within a path is not taken for a
        // place marker.
        QString text = Failure::tr("Correct line %1 of %2, then run the tool again.")
                           .arg(line->line)
                           .arg(lineFile);
        if (savedAsUtf8(lineFile))
            text += QLatin1Char(' ') + utf8Advice;
        return text;
    }
    switch (error.kind()) {
    case ErrorKind::FileNotFound:
        // U+FFFD stands for bytes that could not be decoded. Asking staff to supply a file under
        // such a name would not help, so this comes before the general advice.
        if (error.item().contains(QChar::ReplacementCharacter) ||
            error.detail().contains(QLatin1String("not UTF-8")))
            return Failure::tr("The file's name is not UTF-8 (GBK from an archive): rename it, "
                               "e.g. with convmv -f GBK -t UTF-8 --notest, then run the tool "
                               "again.");
        return Failure::tr("Put %1 into the folder %2, then run the tool again.")
            .arg(info.fileName(), info.absolutePath());
    case ErrorKind::PathNotFound:
        return Failure::tr("Make the folder %1, or give the right folder with --folder, then run "
                           "the tool again.")
            .arg(file);
    case ErrorKind::PathFileAccess:
        // These are the exact words openFolderIn sets. The specific causes come first in this
        // case, because the last return is the catch-all.
        if (error.detail() == QLatin1String("a symbolic link, not followed"))
            return Failure::tr("%1 is a symbolic link, which the tools do not follow: put the "
                               "file or folder itself there, or remove the link, then run the "
                               "tool again.")
                .arg(file);
        // Only the start is compared, as the system's own error text follows it. The single arg
        // fills both places of %1.
        if (error.detail().startsWith(QLatin1String("cannot list the folder")))
            return Failure::tr("The folder %1 cannot be listed: allow reading it (chmod u+rx "
                               "%1), then run the tool again.")
                .arg(file);
        if (readOnly(error, file))
            return Failure::tr("The file is read-only: allow writing to it (chmod u+w %1, or "
                               "untick read-only in its properties), then run the tool again.")
                .arg(file);
        return Failure::tr("Make %1 a file you may read and write (not a folder), then run the "
                           "tool again.")
            .arg(file);
    case ErrorKind::InputPastEnd:
        // Encoding is checked first: another copy of the same UTF-8 file would fail again.
        if (savedAsUtf8(file))
            return utf8Advice;
        return Failure::tr("The file %1 is incomplete: copy it again from the prepared "
                           "original, then run the tool again.")
            .arg(file);
    case ErrorKind::SubscriptOutOfRange:
    case ErrorKind::Overflow:
    case ErrorKind::InvalidArgument:
        if (savedAsUtf8(file))
            return utf8Advice;
        return Failure::tr("Correct %1 as the tool's page in docs/ describes, then run the "
                           "tool again.")
            .arg(file);
    case ErrorKind::OpenFailed:
    case ErrorKind::WriteFailed:
    case ErrorKind::DeleteFailed:
    case ErrorKind::RenameFailed:
        // Names the folder rather than the file, since making, renaming and deleting entries
        // depend on the right to write in the folder.
        return Failure::tr("Check that the disk is not full and that you may write in the "
                           "folder %1, then run the tool again.")
            .arg(info.absolutePath());
    case ErrorKind::SocketFailed:
        return Failure::tr("Close any other program that uses the console's ports (2000 and "
                           "2001, or those given with --login-port and --notice-port) and check "
                           "the network, then start the console again.");
    }
    return Failure::tr("Correct the cause named above, then run the tool again.");
}

} // namespace

QString windowFailureText(const std::exception &error)
{
    // The pointer cast gives null for other exceptions, which get their text alone, without advice
    // or bracketed line.
    const auto *lab = dynamic_cast<const LabError *>(&error);
    if (!lab)
        return Failure::tr("The tool stopped: %1").arg(failureText(error));
    // Both values go in with one arg call, so a "%2" inside the item stays as it is.
    QString headline = Failure::tr("%1: %2").arg(kindText(lab->kind()), lab->item());
    QString text = headline + QLatin1Char('\n') + advice(*lab);
    // Works only if the error was caught by reference: a copy made as LabError has lost the hint.
    if (const auto *hinted = dynamic_cast<const HintedFailure *>(lab))
        text += QLatin1Char('\n') + hinted->hint();
    return text + QStringLiteral("\n\n(") + lab->message() + QLatin1Char(')');
}

void installChineseTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Every window text is Chinese, so the dialogs' buttons are too, whatever the locale.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Installing does not pass ownership; the application as parent keeps the translator alive as
    // long as it is needed.
    auto *qt = new QTranslator(app);
    // A failed load is passed over: the toolkit's texts then stay untranslated, and the suite's
    // own are still tried below.
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto *suite = new QTranslator(app);
    // The ":/" path is a Qt resource built into the program, so no translation file has to be
    // installed beside it.
    if (suite->load(chinese, QStringLiteral("lab"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(suite);
}

} // namespace lab
