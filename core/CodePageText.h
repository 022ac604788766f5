// Raw bytes as text of a chosen code page for the text columns of the hex
// views, the code-page pair tests and the conversion dispatcher the views
// call with a choice id.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Bstr.h"
#include "platform/win32/Win32Types.h"

#include <atomic>
#include <cstdint>
#include <string>

// Choices of ConvertTextByCodePage.
enum TextConversionChoice : int {
    TEXT_CHOICE_CODE_PAGE = 51317,
    TEXT_CHOICE_KOREAN = 51331,
    TEXT_CHOICE_ENCODED_WORDS = 51533,
    TEXT_CHOICE_STORE_PERMUTATION = 52000,
};

// The code page's bytes of one UTF-16 unit (second 0 for a single byte);
// true when they convert back to the same unit. U+FEFF gives FF FE, true.
bool WideCharToCodePagePair(UINT codePage, WCHAR unit, BYTE* first, BYTE* second);

// The same answers for one code page, for loops over many units: a unit
// asked before is answered from the code page's table without a call.
class CCodePagePairs {
public:
    explicit CCodePagePairs(UINT codePage);
    bool Pair(WCHAR unit, BYTE* first, BYTE* second) const
    {
        uint32_t e = m_entries[unit].load(std::memory_order_relaxed);
        if (!e)
            e = Fill(unit);
        *first = BYTE(e >> 8);
        *second = BYTE(e);
        return (e & kConverts) != 0;
    }

private:
    static const uint32_t kConverts = 1u << 30;
    uint32_t Fill(WCHAR unit) const;
    void* m_table;
    const std::atomic<uint32_t>* m_entries;
};
// The pair survives the ANSI code page to UTF-16 and back.
bool IsAnsiDoubleByteChar(BYTE first, BYTE second);

// A new system string of the ANSI text; null for no text or a failed
// conversion. Free with SysFreeString.
BSTR AnsiToBstr(const char* text);
// A new zero-terminated ANSI text (free with std::free); null on failure.
char* BstrToAnsi(BSTR text);

// One display byte per data byte: UTF-16 units the code page can show are
// shown as its bytes, other bytes as themselves, zeros as '.'. A unit cut
// by the end of the bytes is remembered (per thread): the next call shows
// its second byte as '.'.
std::string BytesToCodePageText(UINT codePage, const BYTE* bytes, int count);
// Forgets a cut unit (a view that starts over at another position).
void ClearCodePageTextCarry();

// The bytes converted by choice into text; returns its buffer, or null for
// an unknown choice or a converter that is not registered or fails.
const char* ConvertTextByCodePage(int choice, const BYTE* bytes, int count, CString& text, UINT codePage);

// Converters that libraries above this one provide; null unregisters.
// Decodes count bytes into destination (count bytes), returns count.
using StoreDecodeFunction = int (*)(const BYTE* source, BYTE* destination, int count);
// Decodes the encoded words of a zero-terminated header text into output
// (outputSize bytes, zero-terminated); false on failure.
using EncodedWordsFunction = bool (*)(const char* text, char* output, int outputSize);
void RegisterStoreDecodeFunction(StoreDecodeFunction decode);
void RegisterEncodedWordsFunction(EncodedWordsFunction decode);
