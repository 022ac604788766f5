// Any bytes as a Messenger log and as the first bytes of a file: the
// matcher stays inside the bytes given and its positions lie inside them.
#include "history/MsnLogMatcher.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    // A copy without a terminator, so a read past the bytes shows.
    std::vector<char> text(data, data + size);
    const char* begin = text.data();
    const char* end = begin + size;
    auto inside = [&](const char* p) {
        if (p && (p < begin || p > end))
            abort();
    };
    CMsnLogMatcher matcher;
    inside(matcher.ConvertMessengerLog(begin, (int)size));
    inside(matcher.MatchXmlHeaderN(begin, (int)size));
    inside(MatchXmlDeclarationN(begin, (int)size));
    ReplaceLogEntities(std::string(begin, size));
    std::string lines;
    ConvertMessengerLogText(begin, size, lines);
    return 0;
}
