// A login message's text, and the helpers that make network text fit for one line.

#include "FuzzSupport.h"

#include "AnsiText.h"
#include "LoginMessage.h"

using namespace lab;
using namespace lab::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes = fuzz::bytesOf(data, size);
    fuzz::require(wholeCharacterBytes(bytes) <= bytes.size(), "whole characters within the input");
    const QString text = fromAnsi(bytes);
    const LoginParse parse = parseLoginMessage(text, QStringLiteral("01"));
    // Six characters are promised for a complete message only. Any other outcome still goes on to
    // the checks below with whatever its fields hold.
    if (parse.kind == LoginParse::Kind::Complete)
        fuzz::require(parse.examNumber.size() == 6, "an exam number of six characters");
    const QString marked = markControlCharacters(text);
    fuzz::require(!hasControlCharacter(marked), "marked text holds no control character");
    // The fields are marked before the line is put together, since a newline inside a name would
    // otherwise split the list entry in two.
    const QString line =
        loginLine(markControlCharacters(parse.examNumber), markControlCharacters(parse.name),
                  markControlCharacters(parse.address), QStringLiteral("08:30"));
    fuzz::require(!line.contains(QLatin1Char('\n')), "a list line is one line");
    return 0;
}
