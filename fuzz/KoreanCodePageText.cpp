// Fuzz target: raw bytes shown in a code page, the Johab and KS converters
// and the pattern-text conversions. The first byte chooses the code page;
// the rest is the data, copied to a buffer of its exact size so that a read
// past the end is seen.
#include "core/CodePageText.h"
#include "core/KoreanText.h"
#include "sectortools/PatternText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const UINT kCodePages[] = {932, 936, 949, 950, 1250, 1252, 437, 1361, 65000, 65001, 0, 1200};

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const UINT codePage = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
    const int count = int(size - 1);
    std::vector<BYTE> bytes(data + 1, data + size);

    ClearCodePageTextCarry();
    const std::string shown = BytesToCodePageText(codePage, bytes.data(), count);
    Check(shown.size() == size_t(count));
    BytesToCodePageText(codePage, bytes.data(), count); // after a possible carry

    std::vector<BYTE> ks(size_t(count) + 1);
    Check(ConvertKoreanText(count, bytes.data(), ks.data(), data[0] & 1) == count);
    Check(ks[size_t(count)] == 0);

    std::string text(bytes.begin(), bytes.end());
    std::vector<char> out(text.size() + 1);
    JohabToKsString(text.c_str(), out.data());
    Check(std::strlen(out.data()) <= std::strlen(text.c_str()));
    KsToJohabString(text.c_str(), out.data());
    Check(std::strlen(out.data()) <= std::strlen(text.c_str()));
    TruncateDbcsText(out.data(), size_t(data[0]));
    Check(std::strlen(out.data()) <= size_t(data[0]));
    for (size_t p = 0; p < 8 && p <= text.size(); ++p)
        DbcsPositionKind(text.c_str(), p);

    std::vector<WORD> codes(size_t(count) / 2);
    if (!codes.empty())
        std::memcpy(codes.data(), bytes.data(), codes.size() * 2);
    std::vector<BYTE> hwp(codes.size() * 2 + 1);
    const int n = HwpCharsToKsText(codes.data(), hwp.data(), int(codes.size()), data[0] & 2);
    Check(n >= 0 && size_t(n) <= codes.size() * 2);

    CString converted;
    for (int choice : {TEXT_CHOICE_CODE_PAGE, TEXT_CHOICE_KOREAN, TEXT_CHOICE_ENCODED_WORDS,
                       TEXT_CHOICE_STORE_PERMUTATION})
        ConvertTextByCodePage(choice, bytes.data(), count, converted, codePage);

    for (int kind : {PATTERN_TEXT_ANSI, PATTERN_TEXT_UTF16, PATTERN_TEXT_JOHAB}) {
        CString patternText;
        PatternBytesToText(kind, count, bytes.data(), patternText);
        BYTE pattern[512];
        const int m = TextToPatternBytes(kind, text.c_str(), pattern, sizeof pattern);
        Check(m >= 0 && m <= 512);
    }
    ClearCodePageTextCarry();
    return 0;
}
