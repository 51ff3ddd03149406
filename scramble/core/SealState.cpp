#include "SealState.h"

#include "AnsiText.h"
#include "FileSystem.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QStringDecoder>

namespace lab::scramble {

namespace {

bool readsAsText(const QByteArray &bytes)
{
    QStringDecoder gbk("GBK", QStringConverter::Flag::Stateless);
    const QString text = gbk(bytes);
    if (gbk.hasError() || !gbk.isValid())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == QChar::ReplacementCharacter)
            return false;
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F)
            return false;
    }
    return true;
}

QByteArray scrambled(QByteArray bytes, quint8 key)
{
    for (char &b : bytes)
        b = char(ScrambleByte(quint8(b), key));
    return bytes;
}

// How much a reading looks like text: -1 not text, 0 text without a line end, 1 with a lone
// CR or LF, 2 with a CR LF.
int textRank(const QByteArray &bytes)
{
    if (!readsAsText(bytes))
        return -1;
    if (bytes.contains("\r\n"))
        return 2;
    return bytes.contains('\r') || bytes.contains('\n') ? 1 : 0;
}

} // namespace

TextState textState(const QByteArray &bytes, quint8 key)
{
    const int plain = textRank(bytes);
    const int sealed = textRank(scrambled(bytes, key));
    if (plain > sealed)
        return TextState::Plain;
    if (sealed > plain)
        return TextState::Sealed;
    return TextState::Undecided;
}

SealCount CountSealState(quint8 key)
{
    SealCount count;
    for (const QString &name : listEntries(QString(), QString::fromLatin1(SealPattern))) {
        TextState state = TextState::Undecided;
        try {
            state = textState(readWholeFile(name), key);
        } catch (const std::exception &) {
            // A file that cannot be read (a name that is not UTF-8, say) tells nothing.
        }
        switch (state) {
        case TextState::Plain:
            ++count.plain;
            break;
        case TextState::Sealed:
            ++count.sealed;
            break;
        case TextState::Undecided:
            ++count.undecided;
            break;
        }
    }
    return count;
}

QString SealStateText(const SealCount &count)
{
    const int total = count.plain + count.sealed + count.undecided;
    const QString undecided =
        count.undecided > 0 ? QStringLiteral("，%1个无法判断").arg(count.undecided) : QString();
    if (total == 0)
        return QStringLiteral("状态：没有txt文件");
    if (count.sealed == 0 && count.plain == 0)
        return QStringLiteral("状态：无法判断（%1个文件）").arg(total);
    if (count.sealed == 0)
        return QStringLiteral("状态：明文（%1个文件%2）").arg(count.plain).arg(undecided);
    if (count.plain == 0)
        return QStringLiteral("状态：已加密（%1个文件%2）").arg(count.sealed).arg(undecided);
    return QStringLiteral("状态：部分加密（%1个加密，%2个明文%3）")
        .arg(count.sealed)
        .arg(count.plain)
        .arg(undecided);
}

} // namespace lab::scramble
