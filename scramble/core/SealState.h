#pragma once

#include <QByteArray>
#include <QString>

namespace lab::scramble {

// What a text file's bytes look like. A plain text decodes as GBK and holds no control
// character but tab, CR and LF; sealing turns its CR LF line ends into "FA" and many other
// bytes into ones that break that rule. Each reading of the file, as it is and unscrambled,
// ranks: not text, text, text with a lone CR or LF, text with a CR LF. The file is Plain when
// it ranks higher as it is, Sealed when it ranks higher unscrambled, Undecided on a tie (an
// empty file, a word of small letters without a line end).
enum class TextState { Plain, Sealed, Undecided };
TextState textState(const QByteArray &bytes, quint8 key);

struct SealCount
{
    int plain = 0;
    int sealed = 0;
    int undecided = 0; // also a file that cannot be read
};

// The state of every "*.txt" file of the current folder, listed as a sealing run lists them.
SealCount CountSealState(quint8 key);

// The window's state line: "状态：已加密（N个文件）", "状态：明文（N个文件）",
// "状态：部分加密（X个加密，Y个明文）", each with "，Z个无法判断" where some tell nothing;
// "状态：无法判断（N个文件）" when none tells; "状态：没有txt文件".
QString SealStateText(const SealCount &count);

} // namespace lab::scramble
