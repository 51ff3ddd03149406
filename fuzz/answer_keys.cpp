// The two key files: the first byte says where the input is cut into answer1.db and
// answer2.db.

#include "FuzzSupport.h"

#include "AnswerKeys.h"
#include "LabError.h"

using namespace lab;
using namespace lab::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cut = 1 + (size - 1) * data[0] / 256;
    fuzz::scratchFile(QStringLiteral("answer1.db"), fuzz::bytesOf(data + 1, cut - 1));
    fuzz::scratchFile(QStringLiteral("answer2.db"), fuzz::bytesOf(data + cut, size - cut));
    try {
        const AnswerKeys keys = LoadAnswerKeys(fuzz::scratchFolder());
        for (int set = 1; set <= 3; ++set)
            fuzz::require(keys.ChoiceKey.at(set, 1, QString()).size() <= 1,
                          "a key is one character or none");
    } catch (const LabError &) {
    }
    return 0;
}
