#include "filetypes/HtmFileType.h"

#include "core/DiskVolume.h"
#include "core/TextSniff.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "mail/mime/MimeDecoder.h"
#include "platform/win32/MbcsLead.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
const char kEndTag[] = "</html>";
const int kEndTagLength = 7;
const size_t kTitleChars = 256;
// A title longer than this that reaches a blank is running text.
const size_t kTitleRunOn = 150;

// The conversion context of the whole run.
CMimeDecoder& Converter()
{
    static CMimeDecoder decoder;
    return decoder;
}

bool At(const BYTE* p, const char* text, size_t n)
{
    return strncasecmp((const char*)p, text, n) == 0;
}

BYTE Lower(BYTE c)
{
    return (c >= 'A' && c <= 'Z') ? (BYTE)(c + 32) : c;
}

// At a '<' at p: the end of the failed tag when a text byte other than the
// tag's next character follows the tag's first k characters within the
// bytes (that byte is consumed, as the byte-wise match would); 0 when the
// byte-wise match must decide (the whole tag, a byte that is not text, or
// the end of the bytes).
size_t FailedTagEnd(const BYTE* bytes, size_t p, size_t n)
{
    size_t k = 1;
    while (k < (size_t)kEndTagLength && p + k < n && Lower(bytes[p + k]) == (BYTE)kEndTag[k])
        ++k;
    if (k == (size_t)kEndTagLength || p + k >= n || !IsTextChar(bytes[p + k]))
        return 0;
    return p + k + 1;
}

#ifdef __SSE2__
// Bit k: bytes[k] is not a text character, or starts "</h", "</H" or "</<"
// (bytes[0] to bytes[17] are read).
unsigned TagOrBinaryMask(const BYTE* bytes)
{
    const __m128i x = _mm_loadu_si128((const __m128i*)bytes);
    const __m128i y = _mm_loadu_si128((const __m128i*)(bytes + 1));
    const __m128i z = _mm_loadu_si128((const __m128i*)(bytes + 2));
    const __m128i open = _mm_set1_epi8('<');
    const __m128i third = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(z, _mm_set1_epi8(0x20)), _mm_set1_epi8('h')),
                                       _mm_cmpeq_epi8(z, open));
    const __m128i tag =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(y, _mm_set1_epi8('/'))), third);
    const __m128i last = _mm_set1_epi8(8);
    return (unsigned)_mm_movemask_epi8(_mm_or_si128(tag, _mm_cmpeq_epi8(_mm_min_epu8(x, last), x)));
}
#endif

// The first position from i on, below n, where the byte-wise match has work:
// a '<' that may start the closing tag, or a byte that is not a text
// character (0x00 to 0x08); n when there is none. Tags that fail within the
// bytes are passed over.
size_t FindTagOrBinary(const BYTE* bytes, size_t i, size_t n)
{
#ifdef __SSE2__
    // Only "</h", "</<" and bytes that are not text stop the vector pass: a
    // "</" before another text byte fails there, swallowing that byte. A
    // '<' starting a tag swallows the byte after it too, so a "</" counts
    // only where the run of '<' before it, back to the last position the
    // byte-wise match would try afresh, is of even length.
    size_t fresh = i;
    while (i + 34 <= n) {
        unsigned mask = TagOrBinaryMask(bytes + i) | TagOrBinaryMask(bytes + i + 16) << 16;
        if (!mask) {
            i += 32;
            continue;
        }
        size_t p = i + (size_t)__builtin_ctz(mask);
        if (bytes[p] != '<')
            return p;
        size_t run = p;
        while (run > fresh && bytes[run - 1] == '<')
            --run;
        if ((p - run) % 2) {
            // Swallowed by the '<' before it.
            fresh = i = p + 1;
            continue;
        }
        size_t end = FailedTagEnd(bytes, p, n);
        if (!end)
            return p;
        fresh = i = end;
    }
    // The bytes left go byte by byte from the last '<' that starts a tag.
    size_t run = i;
    while (run > fresh && bytes[run - 1] == '<')
        --run;
    if ((i - run) % 2)
        --i;
#endif
    while (i < n) {
        if (!IsTextChar(bytes[i]))
            return i;
        if (bytes[i] != '<') {
            ++i;
            continue;
        }
        size_t end = FailedTagEnd(bytes, i, n);
        if (!end)
            return i;
        i = end;
    }
    return n;
}
}

bool ExtractHtmlTitle(const BYTE* buffer, size_t length, char* title)
{
    title[0] = 0;
    if (!buffer || length <= 16)
        return false;
    const size_t end = length - 16;
    for (size_t j = 0; j < end; ++j) {
        // Both texts begin with '<'.
        const void* next = memchr(buffer + j, '<', end - j);
        if (!next)
            return false;
        j = (size_t)((const BYTE*)next - buffer);
        if (At(buffer + j, "</HTML>", 7))
            return false;
        if (!At(buffer + j, "<TITLE>", 7))
            continue;
        size_t copied = 0;
        for (size_t s = j + 7;; ++s) {
            if (s >= end || copied >= kTitleChars) {
                title[copied] = 0;
                return false;
            }
            if (At(buffer + s, "</TITLE>", 8)) {
                title[copied] = 0;
                return true;
            }
            if (copied > kTitleRunOn && IsBlankChar(buffer[s])) {
                title[copied] = 0;
                return false;
            }
            title[copied++] = (char)buffer[s];
        }
    }
    return false;
}

bool CHtmlEndScanner::Scan(const BYTE* bytes, size_t count, ULONGLONG offset)
{
    size_t i = 0;
    while (i < count && !m_done) {
        if (m_lineEnds >= 0) {
            BYTE c = bytes[i];
            if (m_lineEnds > 0 && (c == '\r' || c == '\n')) {
                m_length = offset + i + 1;
                if (--m_lineEnds == 0)
                    m_done = true;
                ++i;
            } else {
                m_done = true;
            }
            continue;
        }
        // Outside a partial tag only '<' or a byte that is not text matters.
        if (m_marker == 0) {
            i = FindTagOrBinary(bytes, i, count);
            if (i == count)
                break;
        }
        BYTE c = bytes[i];
        if (!IsTextChar(c)) {
            m_length = offset + i;
            m_done = true;
            continue;
        }
        ++i;
        // A mismatching byte restarts the tag and is not tested again.
        if (Lower(c) != (BYTE)kEndTag[m_marker]) {
            m_marker = 0;
            continue;
        }
        if (++m_marker == kEndTagLength) {
            m_length = offset + i;
            m_lineEnds = 2;
        }
    }
    return m_done;
}

void MakeHtmlTitleName(const char* title, char* name, size_t capacity)
{
    if (!name || capacity == 0)
        return;
    name[0] = 0;
    char converted[2 * HTML_TITLE_BYTES + 1];
    CMimeDecoder& decoder = Converter();
    switch (decoder.DetectJapaneseEncoding(title)) {
    case JAPANESE_UTF8:
        decoder.Utf8ToSjisBuffer(title, converted);
        break;
    case JAPANESE_JIS:
        decoder.JisToSjisBuffer(title, converted);
        break;
    case JAPANESE_EUC:
        decoder.EucJpToSjisBuffer(title, converted);
        break;
    default:
        snprintf(converted, sizeof converted, "%s", title);
        break;
    }
    converted[sizeof converted - 1] = 0;
    for (size_t i = 0; converted[i]; ++i) {
        BYTE c = (BYTE)converted[i];
        if (IsDBCSLeadByte(c) && converted[i + 1]) {
            ++i; // a trail byte stays as it is
            continue;
        }
        if (IsNameBreakChar(c) || c == '\\' || c < 32)
            converted[i] = '_';
    }
    snprintf(name, capacity, "%s.htm", converted[0] ? converted : "no_name");
}

const char* CHtmFileType::GetExtension()
{
    return ".HTM";
}

const char* const* CHtmFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HTM", ".HTML", nullptr};
    return kExtensions;
}

int CHtmFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char* name)
{
    if (!header || !size || !LooksLikeHtml(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    if (!doc || !doc->m_volume)
        return 0;
    Converter();
    const DWORD sector = doc->m_volume->m_sectorSize;
    const DWORD c = sector * doc->m_volume->m_sectorsPerCluster;
    if (sector == 0 || c == 0)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[c]);
    if (!buffer) {
        CloseIfOwn(local, reader);
        return 0;
    }
    r->Seek(0);
    char title[HTML_TITLE_BYTES] = {};
    bool haveTitle = false;
    CHtmlEndScanner end;
    ULONGLONG offset = 0;
    for (DWORD covered = 0; covered < HTML_MEASURE_SECTORS && !end.IsDone(); covered += c / sector) {
        size_t got = (size_t)r->Read(buffer.get(), c);
        if (got == 0)
            break;
        if (!haveTitle)
            haveTitle = ExtractHtmlTitle(buffer.get(), got, title);
        end.Scan(buffer.get(), got, offset);
        offset += got;
        if (got < c)
            break;
    }
    CloseIfOwn(local, reader);
    ULONGLONG length = end.GetLength();
    *size = length > 0xFFFFFFFFull ? 0 : (DWORD)length;
    if (name && haveTitle)
        MakeHtmlTitleName(title, name, FILETYPE_NAME_BYTES);
    return 1;
}

int CHtmFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsPlainTextBlock, 0);
}
