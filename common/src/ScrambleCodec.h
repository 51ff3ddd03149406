#pragma once

#include "FileSystem.h"

#include <QString>

namespace lab {

// The key byte that the suite and the exam workstation program share, unless a setting says
// otherwise: the ANSI code of "K".
inline constexpr quint8 BuiltInScrambleKey = 'K';
// The setting file beside the tool and its one entry: a line "ScrambleKey=<one ASCII character>".
inline constexpr char ScrambleSettingFile[] = "scramble.ini";
inline constexpr char ScrambleKeyEntry[] = "ScrambleKey";

// The largest file the codec takes; its lengths and counters are 16-bit signed.
inline constexpr qint64 ScrambleLimit = 32766;

inline quint8 ScrambleByte(quint8 b, quint8 key)
{
    return quint8(b ^ key);
}

// The key from `folder`/scramble.ini, the built-in key when the file or entry is missing.
// A value that is not one character of one byte throws InvalidArgument naming the file.
quint8 LoadScrambleKey(const QString &folder);

// Writes the scrambled (or, applied again, the plain) copy of `sourcePath` to `targetPath`.
// A missing source is created empty. The target is emptied first. A source of 32768 bytes or
// more throws Overflow before any byte is written; one of exactly 32767 bytes is copied in full
// and then throws Overflow. With dropSpaces, source bytes 32 are left out.
// Open/write failures throw naming the file concerned. Returns the bytes written to the target.
// With followLinks false, neither name is opened through a symbolic link (an access error
// naming it), for files inside a folder that an examinee filled.
QByteArray ScrambleCopy(const QString &sourcePath, const QString &targetPath, bool dropSpaces,
                        quint8 key, bool followLinks = true);
// The same for two files of one folder an examinee filled, opened relative to it and never
// through a link; the source's name matches in any letter case. Failures name the full paths.
QByteArray ScrambleCopyIn(const FolderRef &folder, const QString &sourceName,
                          const QString &targetName, quint8 key);

// The source of a scrambled copy, read whole: a regular file (a missing one created empty when
// `createMissing`, FileNotFound otherwise) of at most 32767 bytes (Overflow naming it beyond).
QByteArray readScrambleSource(const QString &sourcePath, bool createMissing,
                              bool followLinks = true);
// `bytes` scrambled with `key` (or unscrambled), bytes 32 left out with dropSpaces.
QByteArray scrambled(QByteArray bytes, bool dropSpaces, quint8 key);
// Throws the Overflow that a source of exactly 32767 bytes meets once its copy is written.
void checkScrambledLength(const QString &sourcePath, qsizetype length);

// The target side of ScrambleCopyIn alone: `plain`, read and unscrambled earlier, written as
// `targetName` in `folder` (never through a link), replacing what the file held.
void WritePlainCopyIn(const FolderRef &folder, const QString &targetName, const QByteArray &plain);

// What ScrambleCopyIn would return and the failure it would meet, with nothing created,
// written or emptied: a missing source reads as empty; a link, a folder or a target that could
// not be opened for writing (or created in its folder) fails as the open would.
QByteArray ScrambleCopyInDryRun(const FolderRef &folder, const QString &sourceName,
                                const QString &targetName, quint8 key);

} // namespace lab
