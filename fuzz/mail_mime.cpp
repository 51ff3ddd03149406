// A mail read as a mail reader reads it: its Subject and its first text, from memory and
// from a file.

#include "FuzzSupport.h"

#include "LabError.h"
#include "MailMime.h"

#include <sys/mman.h>

using namespace lab;
using namespace lab::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes = fuzz::bytesOf(data, size);
    const MailInput memory(bytes);
    readSubject(memory);
    readFirstText(memory);
    const FileHandle fd(::memfd_create("mail", MFD_CLOEXEC));
    if (!fd.isOpen())
        return 0;
    writeAll(fd.get(), bytes, QStringLiteral("mail"));
    const MailInput file(fd.get(), qint64(size), QStringLiteral("mail"));
    try {
        const auto fromFile = readSubject(file);
        const auto fromMemory = readSubject(memory);
        fuzz::require(fromFile.has_value() == fromMemory.has_value() &&
                          (!fromFile || fromFile->text == fromMemory->text),
                      "a subject reads the same from a file as from memory");
        readFirstText(file);
    } catch (const LabError &) {
    }
    return 0;
}
