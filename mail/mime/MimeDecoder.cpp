#include "mail/mime/MimeDecoder.h"

#include "core/CancelPump.h"
#include "platform/win32/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kProgressStride = 4096;
constexpr BYTE kPad = 0xFF;

// A group of four alphabet characters gives 24 bits as the sum of their
// entries, each shifted into its place; any other byte sets the top bit.
constexpr uint32_t kNotInGroup = 0x80000000u;

struct CharTables {
    signed char base64[128];
    signed char hex[128];
    uint32_t group[4][256];
    CharTables()
    {
        for (int i = 0; i < 128; ++i) {
            base64[i] = -2;
            hex[i] = -1;
        }
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            base64[(BYTE)alphabet[i]] = (signed char)i;
        base64['='] = -1;
        for (int place = 0; place < 4; ++place)
            for (int c = 0; c < 256; ++c)
                group[place][c] = c < 128 && base64[c] >= 0 ? (uint32_t)base64[c] << (18 - 6 * place) : kNotInGroup;
        for (int i = 0; i < 10; ++i)
            hex['0' + i] = (signed char)i;
        for (int i = 0; i < 6; ++i)
            hex['A' + i] = hex['a' + i] = (signed char)(10 + i);
    }
};
const CharTables kTables;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (!*text)
            return false;
        char a = *text, b = *prefix;
        if (a >= 'a' && a <= 'z')
            a = (char)(a - 32);
        if (b >= 'a' && b <= 'z')
            b = (char)(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

} // namespace

int Base64CharValue(BYTE c)
{
    return c < 128 ? kTables.base64[c] : -2;
}

int QpHexValue(BYTE c)
{
    return c < 128 ? kTables.hex[c] : -2;
}

CMimeDecoder::CMimeDecoder() : m_transferKind(0), m_charsetKind(0), m_quad{}, m_progress(nullptr), m_cancelFlag(nullptr) {}

CMimeDecoder::~CMimeDecoder() = default;

int CMimeDecoder::DecodeEncodedWords(const char* text, char* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    int used = 0;
    const char* rest = text;
    for (;;) {
        const char* start = strstr(rest, "=?");
        if (!start)
            break;
        const char* q = strchr(start + 2, '?');
        if (!q)
            return 0;
        char kind = Upper(q[1]);
        if ((kind != 'B' && kind != 'Q') || q[2] != '?')
            return 0;
        m_transferKind = kind == 'B' ? 1 : 2;
        if (StartsWithNoCase(start + 2, "UTF-8"))
            m_charsetKind = JAPANESE_UTF8;
        else if (StartsWithNoCase(start + 2, "ISO-2022-JP"))
            m_charsetKind = JAPANESE_JIS;
        else
            m_charsetKind = JAPANESE_OTHER;
        const char* wordText = q + 3;
        const char* end = strstr(wordText, "?=");
        if (!end)
            return 0;
        int between = (int)(start - rest);
        if (between > 0) {
            if (used + between >= capacity)
                return 0;
            memcpy(out + used, rest, (size_t)between);
            used += between;
            out[used] = 0;
        }
        if (!DecodeWordText(wordText, (int)(end - wordText), out + used, capacity - used))
            return 0;
        used += (int)strlen(out + used);
        rest = end + 2;
    }
    int tail = (int)strlen(rest);
    if (used + tail >= capacity)
        return 0;
    memcpy(out + used, rest, (size_t)tail + 1);
    return 1;
}

int CMimeDecoder::DecodeWordText(const char* word, int length, char* out, int capacity)
{
    if (!word || !out || length < 0 || capacity <= 0)
        return 0;
    out[0] = 0;
    size_t workSize = 3 * (size_t)length + 2;
    char* work = (char*)calloc(workSize, 1);
    if (!work)
        return 0;
    int count = 0;
    if (m_transferKind == 1) {
        DecodeBase64(word, length, 3 * length + 1, (BYTE*)work, &count);
    } else if (m_transferKind == 2) {
        // In Q words an underscore stands for a blank.
        std::string q(word, (size_t)length);
        for (char& c : q)
            if (c == '_')
                c = ' ';
        DecodeQuotedPrintable(q.c_str(), length, work, 3 * length + 1, &count);
    }
    int result = 1;
    if (m_charsetKind == JAPANESE_UTF8) {
        int outLength = 0;
        char* dest = out;
        if (work[0] && !ConvertUtf8ToAnsi(work, (int)strlen(work), &dest, &outLength, capacity))
            result = 0;
    } else if (m_charsetKind == JAPANESE_JIS) {
        size_t n = strlen(work);
        char* converted = (char*)calloc(2 * n + 1, 1);
        if (!converted) {
            result = 0;
        } else {
            JisToSjisBuffer(work, converted);
            size_t m = strlen(converted);
            if (m + 1 > (size_t)capacity)
                result = 0;
            else
                memcpy(out, converted, m + 1);
            free(converted);
        }
    } else {
        size_t n = strlen(work);
        if (n + 1 > (size_t)capacity)
            result = 0;
        else
            memcpy(out, work, n + 1);
    }
    free(work);
    return result;
}

int CMimeDecoder::GetTransferEncodingKind(CString name)
{
    const char* s = name.GetString();
    if (strstr(s, "base64"))
        return MIME_ENCODING_BASE64;
    if (strstr(s, "quoted-printable"))
        return MIME_ENCODING_QP;
    if (strstr(s, "uuencode"))
        return MIME_ENCODING_UUENCODE;
    if (strstr(s, "binhex"))
        return MIME_ENCODING_BINHEX;
    return MIME_ENCODING_NONE;
}

int CMimeDecoder::FindEncodedWordStart(CString text)
{
    text.MakeUpper();
    text.Trim();
    int at = text.Find("?B?");
    int kind = 1;
    if (at < 0) {
        at = text.Find("?Q?");
        kind = 2;
    }
    if (at < 0)
        return -1;
    m_transferKind = kind;
    m_charsetKind = text.Left(at) == "UTF-8" ? JAPANESE_UTF8 : JAPANESE_OTHER;
    return at + 3;
}

int CMimeDecoder::DecodeBase64(const char* text, int length, int capacity, BYTE* out, int* outLength)
{
    if (!text || !out || !outLength || capacity < 0)
        return 0;
    bool progress = m_progress && m_cancelFlag;
    int count = 0;
    int inGroup = 0;
    // The position of the next report: every kProgressStride characters.
    int nextReport = kProgressStride - 1;
    const BYTE* in = (const BYTE*)text;
    for (int i = 0; i < length; ++i) {
        // Four alphabet characters at a group's start, before the next
        // report and with room for their three bytes, go at once.
        if (inGroup == 0) {
            while (length - i >= 4 && (!progress || i + 4 <= nextReport) && capacity - count > 3) {
                const uint32_t v = kTables.group[0][in[i]] | kTables.group[1][in[i + 1]] |
                                   kTables.group[2][in[i + 2]] | kTables.group[3][in[i + 3]];
                if (v & kNotInGroup)
                    break;
                out[count] = (BYTE)(v >> 16);
                out[count + 1] = (BYTE)(v >> 8);
                out[count + 2] = (BYTE)v;
                count += 3;
                i += 4;
            }
            if (i >= length)
                break;
        }
        if (progress && i == nextReport) {
            m_progress->SetPos(i);
            PumpOneMessage(nullptr);
            if (*m_cancelFlag)
                return 0;
            nextReport += kProgressStride;
        }
        int v = Base64CharValue((BYTE)text[i]);
        if (v == -2)
            continue;
        m_quad[inGroup++] = (BYTE)v;
        if (inGroup < 4)
            continue;
        inGroup = 0;
        const BYTE* d = m_quad;
        if (count == capacity)
            return 0;
        out[count++] = (BYTE)((d[0] << 2) | (d[1] >> 4));
        if (count == capacity)
            return 0;
        if (d[2] == kPad)
            break;
        out[count++] = (BYTE)((d[1] << 4) | (d[2] >> 2));
        if (count == capacity)
            return 0;
        if (d[3] == kPad)
            break;
        out[count++] = (BYTE)((d[2] << 6) | d[3]);
    }
    out[count] = 0;
    *outLength = count;
    return 1;
}

int CMimeDecoder::DecodeQuotedPrintable(const char* text, int length, char* out, int capacity, int* outLength)
{
    if (!text || !out || !outLength || capacity <= 0)
        return -1;
    out[0] = 0;
    *outLength = 0;
    if (length <= 0)
        return 0;
    const char* nul = (const char*)memchr(text, 0, (size_t)length);
    if (nul)
        length = (int)(nul - text);
    if (length == 0)
        return 0;
    bool progress = m_progress && m_cancelFlag;
    bool malformed = false;
    int count = 0;
    int reported = 0;
    auto put = [&](BYTE c) {
        if (count >= capacity - 1)
            return false;
        out[count++] = (char)c;
        return true;
    };
    auto overflow = [&] {
        out[count] = 0;
        *outLength = count;
        return -1;
    };
    int pos = 0;
    while (pos < length) {
        if (progress && pos - reported >= kProgressStride) {
            m_progress->SetPos(pos);
            PumpOneMessage(nullptr);
            if (*m_cancelFlag)
                return 0;
            reported = pos;
        }
        int lineStart = pos;
        while (pos < length && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
        int lineEnd = pos;
        bool hasEnd = pos < length;
        if (hasEnd) {
            if (text[pos] == '\r' && pos + 1 < length && text[pos + 1] == '\n')
                pos += 2;
            else
                pos += 1;
        }
        while (lineEnd > lineStart && (text[lineEnd - 1] == ' ' || text[lineEnd - 1] == '\t'))
            --lineEnd;
        bool softBreak = false;
        for (int i = lineStart; i < lineEnd; ++i) {
            if (text[i] != '=') {
                // The run up to the next escape, copied at once.
                const char* eq = (const char*)memchr(text + i, '=', (size_t)(lineEnd - i));
                int run = (eq ? (int)(eq - text) : lineEnd) - i;
                int room = capacity - 1 - count;
                if (run > room) {
                    memcpy(out + count, text + i, (size_t)room);
                    count += room;
                    return overflow();
                }
                memcpy(out + count, text + i, (size_t)run);
                count += run;
                i += run - 1;
                continue;
            }
            if (i + 1 == lineEnd) {
                softBreak = true;
                break;
            }
            if (i + 2 == lineEnd) {
                malformed = true;
                continue;
            }
            // A run of escapes, decoded in one loop.
            do {
                int h1 = QpHexValue((BYTE)text[i + 1]);
                int h2 = QpHexValue((BYTE)text[i + 2]);
                if (h1 < 0 || h2 < 0)
                    malformed = true;
                if (count >= capacity - 1)
                    return overflow();
                out[count++] = (char)(BYTE)(h1 * 16 + h2);
                i += 3;
            } while (i + 2 < lineEnd && text[i] == '=');
            --i;
        }
        if (hasEnd && !softBreak) {
            if (!put('\r') || !put('\n'))
                return overflow();
        }
    }
    out[count] = 0;
    *outLength = count;
    return malformed ? -1 : 0;
}

void CMimeDecoder::DecodeQuotedPrintableUnbounded(const char* text, char* out, int* outLength)
{
    if (!text || !out)
        return;
    int count = 0;
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, '\n');
        bool hasEnd = end != nullptr;
        if (!end)
            end = p + strlen(p);
        const char* last = end;
        while (last > p && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r'))
            --last;
        bool softBreak = false;
        for (const char* q = p; q < last; ++q) {
            if (*q != '=') {
                out[count++] = *q;
                continue;
            }
            if (q + 1 == last) {
                softBreak = true;
                break;
            }
            if (q + 2 == last)
                continue;
            out[count++] = (char)(QpHexValue((BYTE)q[1]) * 16 + QpHexValue((BYTE)q[2]));
            q += 2;
        }
        if (hasEnd && !softBreak) {
            out[count++] = '\r';
            out[count++] = '\n';
        }
        p = hasEnd ? end + 1 : end;
    }
    out[count] = 0;
    if (outLength)
        *outLength = count;
}

int EncodeBase64Lines(const BYTE* data, int length, int capacity, char* out, int* outLength)
{
    if (!data || !out || !outLength || length < 0)
        return 0;
    int64_t groups = ((int64_t)length + 2) / 3;
    int64_t needed = 4 * groups + 2 * (length / 3 / 19) + 2 + 1;
    int64_t partBound = 4 * groups + (8 * groups) / 76 + 2;
    if ((int64_t)capacity < needed || (int64_t)capacity < partBound)
        return 0;
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int count = 0;
    int inLine = 0;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        DWORD v = ((DWORD)data[i] << 16) | ((DWORD)data[i + 1] << 8) | data[i + 2];
        out[count++] = alphabet[(v >> 18) & 63];
        out[count++] = alphabet[(v >> 12) & 63];
        out[count++] = alphabet[(v >> 6) & 63];
        out[count++] = alphabet[v & 63];
        if (++inLine == 19) {
            out[count++] = '\r';
            out[count++] = '\n';
            inLine = 0;
        }
    }
    int left = length - i;
    if (left == 1) {
        DWORD v = (DWORD)data[i] << 16;
        out[count++] = alphabet[(v >> 18) & 63];
        out[count++] = alphabet[(v >> 12) & 63];
        out[count++] = '=';
        out[count++] = '=';
    } else if (left == 2) {
        DWORD v = ((DWORD)data[i] << 16) | ((DWORD)data[i + 1] << 8);
        out[count++] = alphabet[(v >> 18) & 63];
        out[count++] = alphabet[(v >> 12) & 63];
        out[count++] = alphabet[(v >> 6) & 63];
        out[count++] = '=';
    }
    out[count++] = '\r';
    out[count++] = '\n';
    out[count] = 0;
    *outLength = count;
    return 1;
}

int ConvertCodePageToAnsi(const char* text, int length, char** out, int* outLength, int capacity, UINT codePage)
{
    if (!out)
        return 0;
    if (*out)
        (*out)[0] = 0;
    if (outLength)
        *outLength = 0;
    if (!text || length <= 0)
        return 0;
    const char* nul = (const char*)memchr(text, 0, (size_t)length);
    if (nul)
        length = (int)(nul - text);
    if (length == 0)
        return 0;
    int units = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (units <= 0)
        return 0;
    size_t wideBytes = (size_t)units * 2 + 4;
    if (wideBytes < 2048)
        wideBytes = 2048;
    WCHAR* wide = (WCHAR*)calloc(wideBytes, 1);
    if (!wide)
        return 0;
    MultiByteToWideChar(codePage, 0, text, length, wide, units);
    const WCHAR* w = wide;
    int n = units;
    if (n > 0 && w[0] == 0xFEFF) {
        ++w;
        --n;
    }
    int k = 0;
    while (k < n && w[k])
        ++k;
    int size = k ? WideCharToMultiByte(CP_ACP, 0, w, k, nullptr, 0, nullptr, nullptr) : 0;
    if (size <= 0 || (capacity > 0 && size >= capacity - 1)) {
        free(wide);
        return 0;
    }
    bool allocated = false;
    if (!*out) {
        *out = (char*)malloc((size_t)size + 4);
        if (!*out) {
            free(wide);
            return 0;
        }
        allocated = true;
    }
    memset(*out, 0, allocated ? (size_t)size + 4 : (size_t)size + 1);
    WideCharToMultiByte(CP_ACP, 0, w, k, *out, size, nullptr, nullptr);
    free(wide);
    if (outLength)
        *outLength = size;
    return 1;
}

int ConvertUtf8ToAnsi(const char* text, int length, char** out, int* outLength, int capacity)
{
    return ConvertCodePageToAnsi(text, length, out, outLength, capacity, CP_UTF8);
}

int ConvertUtf7ToAnsi(const char* text, int length, char** out, int* outLength, int capacity)
{
    return ConvertCodePageToAnsi(text, length, out, outLength, capacity, CP_UTF7);
}

int ConvertWideToAnsi(const WCHAR* text, int length, char** out, int* outLength, int capacity)
{
    if (!out)
        return 0;
    if (*out)
        (*out)[0] = 0;
    if (outLength)
        *outLength = 0;
    if (!text)
        return 0;
    int whole = 0;
    while (text[whole])
        ++whole;
    if (length < 0 || length > whole)
        length = whole;
    int size = length ? WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
    if (size <= 0 || (capacity > 0 && size >= capacity))
        return 0;
    if (!*out) {
        *out = (char*)calloc((size_t)size + 4, 1);
        if (!*out)
            return 0;
    }
    WideCharToMultiByte(CP_ACP, 0, text, length, *out, size, nullptr, nullptr);
    (*out)[size] = 0;
    if (outLength)
        *outLength = size;
    return 1;
}
