#include "filetypes/CustomFileType.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "platform/win32/CodePage.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
const ULONGLONG kFourGiB = 0x100000000ull;

// Answers of IsValidDoubleByteChar by the two bytes: 0 not asked yet, 1 valid,
// 2 not.
std::array<std::atomic<BYTE>, 65536> g_doubleByteAnswers;

bool IsTextByte(BYTE b)
{
    return b == '\t' || b == '\n' || b == '\r' || b == ' ' || (b >= 0x21 && b <= 0x7F);
}
}

int IsValidDoubleByteChar(const BYTE* bytes, int length)
{
    if (!bytes || length < 2)
        return 0;
    std::atomic<BYTE>& answer = g_doubleByteAnswers[((size_t)bytes[0] << 8) | bytes[1]];
    BYTE known = answer.load(std::memory_order_relaxed);
    if (known)
        return known == 1;
    WCHAR wide[2];
    int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, (const char*)bytes, 2, wide, 2);
    bool valid = false;
    if (units == 1) {
        char back[4];
        int n = WideCharToMultiByte(CP_ACP, 0, wide, 1, back, sizeof back, nullptr, nullptr);
        valid = n == 2 && (BYTE)back[0] == bytes[0] && (BYTE)back[1] == bytes[1];
    }
    answer.store(valid ? 1 : 2, std::memory_order_relaxed);
    return valid ? 1 : 0;
}

CCustomFileType::CCustomFileType(const CCustomFileFormat* format) : m_format(format)
{
    if (!format)
        return;
    snprintf(m_extension, sizeof m_extension, ".%s", format->m_name);
    for (int i = 0; i < 256; ++i)
        m_fold[i] = (BYTE)(i >= 'a' && i <= 'z' ? i - 32 : i);
}

int CCustomFileType::EqualsNoCase(const BYTE* pattern, const BYTE* data, int count) const
{
    for (int i = 0; i < count; ++i)
        if (m_fold[pattern[i]] != m_fold[data[i]])
            return 0;
    return 1;
}

bool CCustomFileType::Compare(const CCustomSignature& signature, const BYTE* data) const
{
    if (signature.m_ignoreCase)
        return EqualsNoCase(signature.m_pattern, data, signature.m_length) == 1;
    return memcmp(signature.m_pattern, data, (size_t)signature.m_length) == 0;
}

int CCustomFileType::FindPattern(const CCustomSignature& signature, const BYTE* data, int length) const
{
    int n = signature.m_length;
    if (!data || n < 0 || n > length || n > CUSTOM_PATTERN_BYTES)
        return 0;
    int offset = signature.m_offset;
    if (offset >= 0 && offset < length) {
        BYTE window[CUSTOM_PATTERN_BYTES] = {};
        int inside = length - offset < n ? length - offset : n;
        memcpy(window, data + offset, (size_t)inside);
        return Compare(signature, window) ? 1 : 0;
    }
    for (int p = 0; p <= length - n; ++p)
        if (Compare(signature, data + p))
            return 1;
    return 0;
}

int CCustomFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                           const BYTE* header, DWORD* size, int measure, char*)
{
    if (!m_format || !header)
        return 0;
    enum { UNDECIDED, HOLDING, FAILED } state = UNDECIDED;
    const int count = m_format->GetSignatureCount();
    bool matched = false;
    for (int i = 0; i < count && !matched; ++i) {
        const CCustomSignature* signature = m_format->GetSignaturePtr(i);
        // An AND after a failure cannot rescue its run.
        if (state == FAILED && signature->m_connective == CUSTOM_AND)
            continue;
        if (FindPattern(*signature, header, FILETYPE_HEADER_BYTES)) {
            const CCustomSignature* next = m_format->GetSignaturePtr(i + 1);
            if (!next || next->m_connective == CUSTOM_OR)
                matched = true;
            else
                state = HOLDING;
        } else {
            state = FAILED;
        }
    }
    if (!matched && state != HOLDING)
        return 0;
    DWORD found = 0;
    if (m_format->m_textFlag) {
        // A text run is measured only for a caller that asks for a length.
        if (measure)
            found = MeasureTextLength(doc, reader, sectorLow, sectorHigh, header);
    } else {
        // The low 32 bits: a multiple of 4 GiB gives 0, the default size.
        found = (DWORD)m_format->m_size;
    }
    if (size)
        *size = found;
    return 1;
}

int CCustomFileType::HasFixedSize()
{
    return m_format && !m_format->m_textFlag ? 1 : 0;
}

DWORD CCustomFileType::MeasureTextLength(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                                         const BYTE*)
{
    if (!doc)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    const ULONGLONG limit = doc->m_foundFileSize;
    BYTE buffer[FILETYPE_HEADER_BYTES + 1];
    ULONGLONG position = 0;
    ULONGLONG count = 0;
    DWORD result = 0;
    bool carried = false;
    for (;;) {
        int start = carried ? 1 : 0;
        if (r->ReadAt(buffer + start, position, FILETYPE_HEADER_BYTES) != (size_t)FILETYPE_HEADER_BYTES)
            break; // a failed read: the length cannot be told
        position += FILETYPE_HEADER_BYTES;
        int n = start + FILETYPE_HEADER_BYTES;
        carried = false;
        bool ended = false;
        for (int i = 0; i < n; ++i) {
            BYTE b = buffer[i];
            if (IsTextByte(b)) {
                ++count;
            } else if (i == n - 1) {
                carried = true; // perhaps the first half of a double-byte character
            } else if (IsValidDoubleByteChar(buffer + i, 2)) {
                count += 2;
                ++i;
            } else {
                ended = true;
                break;
            }
        }
        if (ended) {
            result = count < FILETYPE_HEADER_BYTES ? FILETYPE_HEADER_BYTES : count < kFourGiB ? (DWORD)count : 0;
            break;
        }
        if (count > limit) {
            result = limit < kFourGiB ? (DWORD)limit : 0;
            break;
        }
        if (carried)
            buffer[0] = buffer[n - 1];
    }
    CloseIfOwn(local, reader);
    return result;
}
