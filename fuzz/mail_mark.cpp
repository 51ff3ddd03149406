// A sent mail through the mail grader's line tests, from memory and from a file.

#include "FuzzSupport.h"

#include "LabError.h"
#include "MailMark.h"
#include "Sheet.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace lab;
using namespace lab::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes = fuzz::bytesOf(data, size);
    SheetWriter sheet; // writes nowhere
    MailGrader grader(sheet, [](const QString &) {});
    try {
        grader.beginMail(QStringLiteral("010001.eml"), QStringLiteral("ornel/010001.eml"));
        grader.gradeText(bytes);
        grader.endMail();
    } catch (const LabError &) {
    }
    // The same mail read from a file in pieces.
    const FileHandle fd(::memfd_create("mail", MFD_CLOEXEC));
    if (!fd.isOpen())
        return 0;
    writeAll(fd.get(), bytes, QStringLiteral("mail"));
    ::lseek(fd.get(), 0, SEEK_SET);
    try {
        grader.beginMail(QStringLiteral("010001.eml"), QStringLiteral("ornel/010001.eml"));
        grader.gradeFile(fd.get());
        grader.endMail();
    } catch (const LabError &) {
    }
    return 0;
}
