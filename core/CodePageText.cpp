/*
 * Turns raw bytes into display text of a code page and tests whether units and byte pairs survive
 * a round trip. ConvertUnit works out the answer for one UTF-16 unit, and a UnitTable per code
 * page keeps it for CCodePagePairs and BytesToCodePageText. BytesToCodePageText remembers a cut
 * unit per thread, so consecutive buffers must come in order on one thread, with the carry cleared
 * before a jump elsewhere. ConvertTextByCodePage chooses a converter by id, two of which work only
 * after being registered.
 */
#include "core/CodePageText.h"

#include "core/KoreanText.h"
#include "platform/win32/CodePage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Only the fact of the cut is kept, not the byte, because the second half is shown as '.' whatever
// it was.
thread_local bool t_carry = false;

std::atomic<StoreDecodeFunction> g_storeDecode{nullptr};
std::atomic<EncodedWordsFunction> g_encodedWords{nullptr};

bool ConvertUnit(UINT codePage, WCHAR unit, BYTE* first, BYTE* second)
{
    *first = 0;
    *second = 0;
    if (unit == 0xFEFF) {
        *first = 0xFF;
        *second = 0xFE;
        return true;
    }
    char bytes[4] = {};
    // The code page's own bytes only: a run-local code would be given out for
    // every foreign unit a view of raw bytes meets.
    BYTE native[2] = {};
    // Zero means no bytes for this unit, a positive count gives them, and a negative one leaves
    // the answer to the system conversion.
    int n = NativeUnitBytes(codePage, unit, native);
    if (n == 0)
        return false;
    if (n > 0) {
        bytes[0] = char(native[0]);
        bytes[1] = char(native[1]);
    } else {
        n = WideCharToMultiByte(codePage, WC_COMPOSITECHECK, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
    }
    // A failed conversion or one of more than two bytes cannot be given as a pair.
    if (n < 1 || n > 2)
        return false;
    *first = BYTE(bytes[0]);
    *second = n == 2 ? BYTE(bytes[1]) : 0;
    WCHAR back[2] = {};
    // The way back rejects substitutes: a replacement character or a similar letter converts to
    // bytes, but not back to the same unit. The bytes stay in first and second even then.
    const int m = MultiByteToWideChar(codePage, MB_PRECOMPOSED, bytes, n, back, 2);
    return m >= 1 && back[0] == unit;
}

// The answers of ConvertUnit per code page, filled as units are asked for:
// 0 not asked yet, otherwise KNOWN | (converts ? CONVERTS : 0) | first << 8 | second.
class UnitTable {
public:
    // One entry for each 16-bit value, so any unit is a valid index; the empty parentheses zero
    // them all, which means not asked yet.
    explicit UnitTable(UINT codePage) : m_codePage(codePage), m_entries(new std::atomic<uint32_t>[65536]())
    {
    }
    UINT CodePage() const { return m_codePage; }

    uint32_t Lookup(WCHAR unit)
    {
        uint32_t e = m_entries[unit].load(std::memory_order_relaxed);
        if (e)
            return e;
        BYTE first, second;
        const bool converts = ConvertUnit(m_codePage, unit, &first, &second);
        // KNOWN keeps the entry nonzero even for a unit without bytes. In an ASCII-based code page
        // U+0041 gives 0xC0004100: both flags, first 0x41, second 0.
        e = KNOWN | (converts ? CONVERTS : 0) | uint32_t(first) << 8 | second;
        // Two threads may work out the same entry at once, but both store the same value. The
        // entry guards no other data, so relaxed order is enough.
        m_entries[unit].store(e, std::memory_order_relaxed);
        return e;
    }

    const std::atomic<uint32_t>* Entries() const { return m_entries.get(); }

    static const uint32_t KNOWN = 1u << 31;
    static const uint32_t CONVERTS = 1u << 30;

private:
    UINT m_codePage;
    std::unique_ptr<std::atomic<uint32_t>[]> m_entries;
};

UnitTable& TableFor(UINT codePage)
{
    // The views ask line by line in one code page: keep the last answer.
    thread_local UnitTable* last = nullptr;
    if (last && last->CodePage() == codePage)
        return *last;
    static std::mutex lock;
    // Tables are held by pointer and not removed, so references and entry pointers given out stay
    // valid while the vector grows.
    static std::vector<std::unique_ptr<UnitTable>> tables;
    std::lock_guard<std::mutex> guard(lock);
    for (auto& t : tables)
        if (t->CodePage() == codePage)
            return *(last = t.get());
    tables.push_back(std::make_unique<UnitTable>(codePage));
    return *(last = tables.back().get());
}

char Shown(BYTE b)
{
    return b ? char(b) : '.';
}

} // namespace

bool WideCharToCodePagePair(UINT codePage, WCHAR unit, BYTE* first, BYTE* second)
{
    return CCodePagePairs(codePage).Pair(unit, first, second);
}

// The header sees the table only as void*, since UnitTable is private to this file. Pair reads the
// entries inline and calls Fill just for those still zero.
CCodePagePairs::CCodePagePairs(UINT codePage)
    : m_table(&TableFor(codePage)), m_entries(static_cast<UnitTable*>(m_table)->Entries())
{
    // The header repeats the flag's value, and this keeps the two from drifting apart.
    static_assert(kConverts == UnitTable::CONVERTS, "one flag for both");
}

uint32_t CCodePagePairs::Fill(WCHAR unit) const
{
    // The answers are fixed per code page: asked once per unit.
    return static_cast<UnitTable*>(m_table)->Lookup(unit);
}

bool IsAnsiDoubleByteChar(BYTE first, BYTE second)
{
    const char pair[2] = {char(first), char(second)};
    // One character: two single bytes do not fit the one unit.
    WCHAR wide[1] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, pair, 2, wide, 1);
    if (n != 1)
        return false;
    char back[4] = {};
    const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, back, sizeof back, nullptr, nullptr);
    // A code page may hold one character under two codes; only the pair that the way back chooses
    // passes.
    return m == 2 && BYTE(back[0]) == first && BYTE(back[1]) == second;
}

BSTR AnsiToBstr(const char* text)
{
    if (!text)
        return nullptr;
    const int length = int(std::strlen(text));
    // The conversion call reports a length of 0 as an error, so empty text is answered here with
    // an empty string, not null.
    if (length == 0)
        return SysAllocStringLen(nullptr, 0);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (units <= 0)
        return nullptr;
    // SysAllocStringLen adds the terminator itself, so units counts the text alone.
    BSTR result = SysAllocStringLen(nullptr, UINT(units));
    if (!result)
        return nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, text, length, result, units) != units) {
        SysFreeString(result);
        return nullptr;
    }
    return result;
}

char* BstrToAnsi(BSTR text)
{
    if (!text)
        return nullptr;
    // The stored length counts, not the first zero, so zeros inside the string are converted as
    // well.
    const int units = int(SysStringLen(text));
    int bytes = 0;
    if (units > 0) {
        bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return nullptr;
    }
    // A conversion with a given length writes no terminator, hence the extra byte; an empty string
    // yields just that byte.
    char* result = static_cast<char*>(std::malloc(size_t(bytes) + 1));
    if (!result)
        return nullptr;
    if (units > 0 && WideCharToMultiByte(CP_ACP, 0, text, units, result, bytes, nullptr, nullptr) != bytes) {
        std::free(result);
        return nullptr;
    }
    result[bytes] = 0;
    return result;
}

std::string BytesToCodePageText(UINT codePage, const BYTE* bytes, int count)
{
    std::string text;
    if (!bytes || count <= 0)
        return text;
    // Every input byte gives one output byte, so this size is enough for all writes through out.
    text.resize(size_t(count));
    char* out = text.data();
    UnitTable& table = TableFor(codePage);
    auto unitAt = [&](int j) { return WCHAR(bytes[j] | bytes[j + 1] << 8); };
    // A unit exists at j when both of its bytes are in the buffer.
    auto converts = [&](int j) {
        return j + 1 < count && (table.Lookup(unitAt(j)) & UnitTable::CONVERTS) != 0;
    };
    // Counts the unbroken converting units from j in steps of two; the longer run decides where
    // units are taken to start.
    auto runFrom = [&](int j) {
        long long n = 0;
        for (; converts(j); j += 2)
            ++n;
        return n;
    };

    int i = 0;
    bool inUnits = false;
    if (t_carry) {
        *out++ = '.';
        // Byte 0 completes the cut unit, so pairing starts at 1. If this buffer has two bytes, the
        // second is again the first half of a unit: the result is ".." and the carry is set anew.
        i = 1;
        inUnits = true;
        t_carry = false;
    }
    // Runs of converting units from i and from i + 1; -1 when not known.
    long long runI = -1;
    long long runNext = -1;
    while (i < count) {
        if (i + 1 >= count) {
            // The last byte alone: inside a stretch of units it is the first
            // half of a unit the next buffer completes.
            if (inUnits) {
                *out++ = '.';
                t_carry = true;
            } else {
                *out++ = Shown(bytes[i]);
            }
            break;
        }
        const uint32_t e = table.Lookup(unitAt(i));
        bool asUnit = (e & UnitTable::CONVERTS) != 0;
        // Runs are compared only when units could start at both i and i + 1. On a tie the unit at
        // i wins; if the other run is longer, one byte is shown alone to move onto it.
        if (asUnit && converts(i + 1)) {
            if (runI < 0)
                runI = runFrom(i);
            if (runNext < 0)
                runNext = runFrom(i + 1);
            if (runNext > runI)
                asUnit = false;
        }
        if (asUnit) {
            *out++ = Shown(BYTE(e >> 8));
            *out++ = Shown(BYTE(e));
            i += 2;
            // Both positions move on by two, so a run of 5 has 4 left. A run of 0 says nothing
            // about the position two further on and becomes unknown. Carrying the counts along
            // saves rescanning a long run at each step.
            runI = runI > 0 ? runI - 1 : -1;
            runNext = runNext > 0 ? runNext - 1 : -1;
            inUnits = true;
        } else {
            *out++ = Shown(bytes[i]);
            ++i;
            // After one byte the old i + 1 is the new i, and the new i + 1 is the old i + 2, whose
            // run is the old one from i less its first unit.
            const long long afterI = runI > 0 ? runI - 1 : -1;
            runI = runNext;
            runNext = afterI;
            inUnits = false;
        }
    }
    text.resize(size_t(out - text.data()));
    return text;
}

void ClearCodePageTextCarry()
{
    t_carry = false;
}

const char* ConvertTextByCodePage(int choice, const BYTE* bytes, int count, CString& text, UINT codePage)
{
    // Null bytes or a negative count become empty input. Where null is returned below, text has
    // not been touched; otherwise the result points into text and lasts only until text changes.
    if (count < 0 || !bytes)
        count = 0;
    switch (choice) {
    case TEXT_CHOICE_CODE_PAGE:
        text = CString(BytesToCodePageText(codePage, bytes, count));
        return text.GetString();
    case TEXT_CHOICE_KOREAN: {
        // The converter gets the same buffer as source and destination, so it works on a copy and
        // the caller's bytes stay unchanged.
        std::vector<BYTE> buffer(size_t(count) + 50, 0);
        if (count)
            std::memcpy(buffer.data(), bytes, size_t(count));
        ConvertKoreanText(count, buffer.data(), buffer.data(), true);
        // Swaps the two bytes of each pair; with a count of 5 the last byte stays in place.
        for (int k = 0; k + 1 < count; k += 2)
            std::swap(buffer[size_t(k)], buffer[size_t(k) + 1]);
        text = CString(reinterpret_cast<const char*>(buffer.data()), count);
        return text.GetString();
    }
    case TEXT_CHOICE_STORE_PERMUTATION: {
        // Loaded once, so the null test and the call use the same function even if another thread
        // registers a new one in between.
        const StoreDecodeFunction decode = g_storeDecode.load();
        if (!decode)
            return nullptr;
        std::vector<BYTE> buffer(size_t(count) + 50, 0);
        decode(bytes, buffer.data(), count);
        text = CString(reinterpret_cast<const char*>(buffer.data()), count);
        return text.GetString();
    }
    case TEXT_CHOICE_ENCODED_WORDS: {
        const EncodedWordsFunction decode = g_encodedWords.load();
        if (!decode)
            return nullptr;
        // The decoder takes zero-terminated text, so the bytes are copied to gain a terminator; it
        // gets no length, so a zero inside them ends the text early.
        std::string source(reinterpret_cast<const char*>(bytes), size_t(count));
        char output[1024] = {};
        if (!decode(source.c_str(), output, int(sizeof output)))
            return nullptr;
        // Ends the text within the buffer even if the decoder filled it, so at most 1,023 bytes
        // are taken.
        output[sizeof output - 1] = 0;
        text = CString(output);
        return text.GetString();
    }
    default:
        return nullptr;
    }
}

// A conversion that has already loaded the previous function finishes with it; later calls use the
// new one.
void RegisterStoreDecodeFunction(StoreDecodeFunction decode)
{
    g_storeDecode.store(decode);
}

void RegisterEncodedWordsFunction(EncodedWordsFunction decode)
{
    g_encodedWords.store(decode);
}
