/*
 * Tells whether a text file was saved as UTF-8 and rewrites such a file as GBK. The check reads
 * just the start of the file and answers false on failure, while the conversion reads it whole and
 * throws. Everything that can refuse the text comes before the first change on disk.
 */
#include "TextMend.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "LabError.h"

#include <QStringDecoder>

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lab {

namespace {

constexpr qsizetype SniffSize = qsizetype(1) << 20;

} // namespace

bool savedAsUtf8(const QString &path)
{
    try {
        const FileHandle file = openRegularFile(path);
        QByteArray bytes(SniffSize, Qt::Uninitialized);
        const ssize_t got = ::read(file.get(), bytes.data(), size_t(bytes.size()));
        // An empty file ends here too, as does a failed read.
        if (got <= 0)
            return false;
        bytes.truncate(qsizetype(got));
        if (got == SniffSize) {
            // The last character may be cut by the 1 MiB mark: it is left out.
            qsizetype end = bytes.size();
            // Steps back over at most three continuation bytes (10xxxxxx) to reach the lead byte,
            // then cuts before it. A block ending in E4 BD loses both bytes; one ending in a plain
            // ASCII byte loses nothing. A complete last character goes too, which does not matter
            // to the test.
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

QString keptUtf8Name(const QString &path)
{
    return path + u".utf8"_s;
}

void convertUtf8ToGbk(const QString &path)
{
    QByteArray bytes = readWholeFile(path);
    if (!looksUtf8(bytes))
        throw LabError(ErrorKind::InvalidArgument, path, u"not UTF-8 text"_s).at(path);
    if (startsWithUtf8Bom(bytes))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw LabError(ErrorKind::InvalidArgument, path, u"not UTF-8 text"_s).at(path);
    const QByteArray gbk = toAnsi(text);
    // The round trip is the test: a character that GBK cannot hold does not come back as itself.
    if (fromAnsi(gbk) != text) {
        // The first character without a GBK form, and its line, for the person to change.
        int line = 1;
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair is tested as one character, since neither half can be converted
            // alone.
            const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QStringView character = QStringView(text).sliced(i, width);
            if (fromAnsi(toAnsi(character)) != character)
                throw LabError(ErrorKind::InvalidArgument, u"%1 line %2"_s.arg(path).arg(line),
                               u"\"%1\" has no GBK form"_s.arg(character))
                    .at(path, line);
            if (text[i] == u'\n')
                ++line;
            i += width;
        }
    }
    // The original stays under its new name before the file changes; an earlier one there is
    // never replaced.
    const QString kept = keptUtf8Name(path);
    // link() fails when the name is taken, so the check and the creation are one step.
    if (::link(native(path).constData(), native(kept).constData()) != 0) {
        const int err = errno;
        if (err == EEXIST)
            throw LabError(ErrorKind::PathFileAccess, kept, u"already exists"_s)
                .withSystemCode(EEXIST);
        throwSystemError(ErrorKind::WriteFailed, kept, err);
    }
    // Both names now share one file, so replaceFile must put a new file under `path`; writing into
    // the old one would change the kept text too. On failure the second name goes, or the next try
    // would stop at EEXIST.
    try {
        replaceFile(path, gbk);
    } catch (const LabError &) {
        ::unlink(native(kept).constData());
        throw;
    }
}

} // namespace lab
