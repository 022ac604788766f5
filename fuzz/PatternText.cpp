// Fuzz target: the text forms of search patterns. The first byte chooses
// the kind; the rest is taken both as pattern bytes and as typed text, each
// in a buffer of its exact size so that a write or read past it is seen.
#include "sectortools/PatternText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kKinds[] = {PATTERN_TEXT_ANSI, PATTERN_TEXT_UTF16, PATTERN_TEXT_JOHAB, 0, 1217, 1221};

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    // A pattern is at most 256 bytes (257 read from a hex pane).
    const int count = int(size - 1 < 257 ? size - 1 : 257);
    const std::vector<BYTE> bytes(data + 1, data + 1 + count);

    // Bytes to text: count + 1 bytes for the byte kinds, 256 for UTF-16.
    std::vector<char> text(kind == PATTERN_TEXT_UTF16 ? 256 : size_t(count) + 1, 'z');
    const int length = PatternBytesToText(kind, count, bytes.data(), text.data());
    if (kind == PATTERN_TEXT_UTF16) {
        Check(length >= 0 && length <= 255);
    } else {
        Check(length == (count > 0 ? count : 0));
        if (count > 0)
            Check(std::memchr(text.data(), 0, size_t(count)) == nullptr);
    }
    if (length > 0 || kind == PATTERN_TEXT_UTF16)
        Check(text[size_t(length)] == 0);

    // Text to bytes: the typed text is at most 256 characters.
    std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
    typed = typed.substr(0, std::strlen(typed.c_str()));
    if (typed.size() > 256)
        typed.resize(256);
    std::vector<BYTE> pattern(kPatternBufferBytes);
    const int n = TextToPatternBytes(kind, typed.c_str(), pattern.data());
    Check(n >= 0 && n <= kPatternBufferBytes);
    if (kind != PATTERN_TEXT_UTF16)
        Check(n == int(typed.size()) && pattern[size_t(n)] == 0);
    else
        Check(n % 2 == 0);

    // And back through the string form; hex text of the pattern.
    CString shown;
    PatternBytesToText(kind, n, pattern.data(), shown);
    std::vector<char> hex(size_t(n) * 3 + 1);
    Check(BytesToHexText(n, pattern.data(), hex.data()) == n * 3);
    ParseDecimalU64(typed.c_str());
    return 0;
}
