// The login connection's bytes, cut into arrivals as a network might cut them.

#include "FuzzSupport.h"

#include "LoginAssembly.h"
#include "ServerConstants.h"

using namespace lab;
using namespace lab::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString prefix = QStringLiteral("01");
    LoginAssembly assembly;
    assembly.begin();
    // The first byte chooses how the rest is cut: pieces of 1 to 16 bytes.
    unsigned cut = data[0];
    std::size_t at = 1;
    while (at < size) {
        const std::size_t piece = std::min<std::size_t>(1 + cut % 16, size - at);
        cut = cut * 33 + 7;
        const LoginAssembly::Result result =
            assembly.receive(fuzz::bytesOf(data + at, piece), prefix);
        at += piece;
        fuzz::require(assembly.heldBytes() <= MaxLoginMessageBytes + qsizetype(piece),
                      "a connection holds a bounded number of bytes");
        if (result.kind == LoginAssembly::Result::Kind::Login)
            fuzz::require(result.login.kind == LoginParse::Kind::Complete &&
                              result.login.examNumber.startsWith(prefix),
                          "a login is a complete message of this site");
    }
    assembly.end(prefix);
    fuzz::require(assembly.heldBytes() == 0, "nothing is held after the end");
    return 0;
}
