/*
 * Turns an exception into what a window shows about it: a headline, advice on what to do next, the
 * plain English line and, where converting can help, the path of the file to convert. failureView
 * is the way in; it sends a LabError through headline and advice and gives anything else a general
 * text. advice tests the most specific facts first, so the order of its tests decides which text
 * wins. Texts are translated at the moment they are made, so installChineseTranslations must have
 * run before the first failure is shown.
 */
#include "FailureAdvice.h"

#include "FileSystem.h"
#include "LabError.h"
#include "TextMend.h"
#include "ToolRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace lab {

namespace {

// The translation context of the failure texts.
class Failure
{
    // Gives this plain class a static tr() whose context is "Failure". Translations are looked up
    // under that context, so changing the name here loses them until the translation files follow.
    Q_DECLARE_TR_FUNCTIONS(Failure)
};

// The switch has no default, so a compiler with switch warnings on can point out a new ErrorKind
// that has no text yet. The return after it serves values outside the enumeration.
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

// A relative path is completed from the tool's current folder. The file need not exist, which
// matters for the failures about missing files.
QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The folder that holds the path's last part: "/exam/010101/a.doc" gives "/exam/010101".
QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Text staff prepare for the workstations, read as GBK: the files the suite may convert.
bool isPreparedText(const QString &path)
{
    // Only the file name counts, whatever its folder and letter case: "/exam/KS.TXT" matches as
    // well.
    const QString name = QFileInfo(path).fileName().toLower();
    return name == "ks.txt"_L1 || name == "question1.txt"_L1 || name == "question2.txt"_L1 ||
           name == "question3.txt"_L1 || name == "question4.txt"_L1;
}

// Setting files may be UTF-8 as well as GBK: being UTF-8 is never their fault.
bool utf8IsTheFault(const QString &path)
{
    // The ending is tested first, so a setting file is never looked into.
    return !path.endsWith(".ini"_L1, Qt::CaseInsensitive) && savedAsUtf8(path);
}

// A name with bytes that are not UTF-8 (a GBK name from an archive): those bytes are kept as
// U+DC80..U+DCFF, or shown as U+FFFD.
bool nameIsNotUtf8(const QString &path)
{
    for (const QChar c : path)
        if (c == QChar::ReplacementCharacter || (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF))
            return true;
    return false;
}

QString utf8Advice(const QString &file)
{
    // failureView uses the same isPreparedText test before it fills mendableFile. Keep the two in
    // step, or this text speaks of a button for a file that the view does not offer to convert.
    if (isPreparedText(file))
        return Failure::tr("The file is saved as UTF-8, but the workstations read GBK: press "
                           "\"Convert to GBK\" and the tool converts it and runs again (the "
                           "original stays as %1), or save it again from the spreadsheet or "
                           "editor with the GBK (ANSI, Simplified Chinese) character set.")
            .arg(QFileInfo(keptUtf8Name(file)).fileName());
    return Failure::tr("The file is saved as UTF-8, but the tools read GBK: save it again from "
                       "the spreadsheet or editor with the GBK (ANSI, Simplified Chinese) "
                       "character set, then try again.");
}

QString examineeAdvice(const LabError &error)
{
    // The name of the folder around the file stands for the examinee: for "/exam/010101/a.doc" the
    // text speaks of 010101.
    const QString own = absolute(error.examineeFile());
    const QString folder = QFileInfo(folderOf(own)).fileName();
    return Failure::tr("This is the answer file of the examinee in %1, saved by the "
                       "workstation: there is no prepared original to copy again. Look at that "
                       "examinee's archive (was it whole, was it unpacked right?) and unpack it "
                       "again; or grade this examinee by hand, or skip this examinee.")
        .arg(folder);
}

// Picks one text, in this order: an examinee's own file, a system code that explains itself, a
// line number, and last the kind of failure. A test moved down the list loses its cases to those
// above it.
QString advice(const LabError &error)
{
    const QString file = absolute(error.file());
    const QFileInfo info(file);
    // This comes before all else because the later texts speak of prepared originals and of
    // correcting the file, which do not fit an examinee's answer.
    if (!error.examineeFile().isEmpty())
        return examineeAdvice(error);
    // These two codes say more than the kind does. A conversion that finds an earlier original
    // fails with PathFileAccess and EEXIST; by its kind alone it would get the advice to make the
    // file readable and writable.
    switch (error.systemCode()) {
    case EEXIST:
        return Failure::tr("%1 exists already: if it is left from an earlier run, move it away "
                           "in the file manager, then try again.")
            .arg(file);
    case ELOOP:
        return Failure::tr("%1 is a symbolic link, which the tools do not follow: put the file "
                           "or folder itself there, or remove the link, then try again.")
            .arg(file);
    default:
        break;
    }
    // Lines count from 1, and 0 means that no line is known. The hint about UTF-8 is added here
    // and does not replace the line, since either can be the cause.
    if (error.line() > 0) {
        QString text =
            Failure::tr("Correct line %1 of %2, then try again.").arg(error.line()).arg(file);
        if (utf8IsTheFault(file))
            text += u' ' + utf8Advice(file);
        return text;
    }
    switch (error.kind()) {
    case ErrorKind::FileNotFound:
        // Such a name cannot be typed or matched as shown, so asking the user to put the file
        // there would not help; a new name does.
        if (nameIsNotUtf8(error.file()))
            return Failure::tr("The name of %1 is not in the character set the tools read (a "
                               "name from an archive made on another system): give it a new "
                               "name in the file manager, then try again.")
                .arg(shownName(info.fileName()));
        // For a missing "/exam/ks.txt" this asks to put ks.txt into the folder /exam.
        return Failure::tr("Put %1 into the folder %2 (or choose the right folder with the "
                           "window's button \"更改…\"), then try again.")
            .arg(info.fileName(), info.absolutePath());
    case ErrorKind::PathNotFound:
        return Failure::tr("Make the folder %1, or choose the right folder with the window's "
                           "button \"更改…\", then try again.")
            .arg(file);
    case ErrorKind::PathFileAccess:
        if (error.systemCode() == EACCES || error.systemCode() == EPERM) {
            // Looks at the disk now, not at the error: a folder needs the right to be read and
            // entered, a file the right to be written.
            if (info.isDir())
                return Failure::tr("The folder %1 may not be read: in the file manager, open its "
                                   "Properties, Permissions, and allow reading and entering it, "
                                   "then try again.")
                    .arg(file);
            return Failure::tr("The file %1 is read-only: in the file manager, open its "
                               "Properties, Permissions, and allow writing, then try again.")
                .arg(file);
        }
        return Failure::tr("Make %1 a file you may read and write (not a folder), then try "
                           "again.")
            .arg(file);
    case ErrorKind::InputPastEnd:
        // Tested before the general text, since copying the same UTF-8 file again would bring the
        // same failure back.
        if (utf8IsTheFault(file))
            return utf8Advice(file);
        return Failure::tr("The file %1 is incomplete: copy it again from the prepared "
                           "original, then try again.")
            .arg(file);
    case ErrorKind::SubscriptOutOfRange:
    case ErrorKind::Overflow:
    case ErrorKind::InvalidArgument:
        // A UTF-8 file read as GBK gives wrong characters, so a complaint about its content may
        // only be a matter of the character set. That is ruled out before the user is told to
        // correct the content.
        if (utf8IsTheFault(file))
            return utf8Advice(file);
        return Failure::tr("Correct %1 as the tool's page in the guide describes, then try "
                           "again.")
            .arg(file);
    case ErrorKind::OpenFailed:
    case ErrorKind::WriteFailed:
    case ErrorKind::DeleteFailed:
    case ErrorKind::RenameFailed:
        // A used-up quota (EDQUOT) gets the same advice as a full disk, since making room helps
        // with both.
        if (error.systemCode() == ENOSPC || error.systemCode() == EDQUOT)
            return Failure::tr("The disk is full: make room on it (empty the wastebasket, move "
                               "old files away), then try again.");
        // The advice names the folder and not the file: on Linux, creating, deleting and renaming
        // a file need write permission in the folder that holds it.
        if (error.systemCode() == EACCES || error.systemCode() == EPERM ||
            error.systemCode() == EROFS)
            return Failure::tr("You may not write in the folder %1: in the file manager, open "
                               "its Properties, Permissions, and allow writing (or choose "
                               "another folder), then try again.")
                .arg(info.absolutePath());
        return Failure::tr("Check that the disk is not full and that you may write in the "
                           "folder %1, then try again.")
            .arg(info.absolutePath());
    case ErrorKind::SocketFailed:
        return Failure::tr("Close any other program that uses the console's ports (2000 and "
                           "2001, or those it was started with) and check the network, then "
                           "start the console again.");
    }
    // Reached only by a kind outside the enumeration, as each case above returns.
    return Failure::tr("Correct the cause named above, then try again.");
}

QString headline(const LabError &error)
{
    // An examinee's broken file is named by the examinee's own file, not the copy made of it.
    QString named = error.examineeFile().isEmpty() ? error.file() : error.examineeFile();
    // A file named relative to the tool's current folder is shown whole (not a network item).
    if (error.kind() != ErrorKind::SocketFailed)
        named = absolute(named);
    // Both values go into one arg() call, so a percent sign followed by a digit in a file name is
    // not taken for a place to fill.
    QString text = Failure::tr("%1: %2").arg(kindText(error.kind()), shownItem(named));
    if (error.line() > 0)
        text += Failure::tr(" (line %1)").arg(error.line());
    return text;
}

} // namespace

// The headline takes the first line and the advice the rest, which may itself have a second line
// with a hint. englishLine is not part of it.
QString FailureView::text() const
{
    return headline + u'\n' + advice;
}

// Takes any standard exception. englishLine is filled for each of them, and mendableFile stays
// empty unless converting the file can help.
FailureView failureView(const std::exception &error)
{
    FailureView view;
    view.englishLine = failureText(error);
    const auto *lab = dynamic_cast<const LabError *>(&error);
    // Another exception carries no kind, file or line, so its own text becomes the headline.
    if (!lab) {
        view.headline = Failure::tr("The tool stopped: %1").arg(view.englishLine);
        view.advice = Failure::tr("Correct the cause named above, then try again.");
        return view;
    }
    view.headline = headline(*lab);
    view.advice = advice(*lab);
    // A hint is added to the advice and does not replace it. It is looked for only in a LabError,
    // since other exceptions have returned above.
    if (const auto *hinted = dynamic_cast<const HintedFailure *>(lab))
        view.advice += u'\n' + hinted->hint();
    // Offered only for a prepared file that is UTF-8 now. An examinee's file is left out, and so
    // are the kinds for a missing file or folder, which converting cannot cure. The path is made
    // absolute so that it stays right if the current folder changes.
    if (lab->examineeFile().isEmpty() && isPreparedText(lab->file()) &&
        utf8IsTheFault(lab->file()) && lab->kind() != ErrorKind::FileNotFound &&
        lab->kind() != ErrorKind::PathNotFound)
        view.mendableFile = absolute(lab->file());
    return view;
}

QString windowFailureText(const std::exception &error)
{
    return failureView(error).text();
}

void installChineseTranslations()
{
    // Needs the application object to exist already; without one it returns and the texts stay as
    // written in the code.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Every window text is Chinese, so the dialogs' buttons are too, whatever the locale.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The application owns both translators, so they live as long as the texts are needed. One
    // that fails to load is not installed, and the tool goes on with the untranslated texts.
    auto *qt = new QTranslator(app);
    if (qt->load(chinese, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // Qt asks the translator installed last first, so the suite's own texts come before those of
    // Qt. They are loaded from the program's resources and need no file beside it.
    auto *suite = new QTranslator(app);
    if (suite->load(chinese, u"lab"_s, u"_"_s, u":/i18n"_s))
        QCoreApplication::installTranslator(suite);
}

} // namespace lab
