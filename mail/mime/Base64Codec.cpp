#include "mail/mime/Base64Codec.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const DWORD kMask[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// Input bytes between two progress reports.
constexpr int kProgressStride = 4096;

struct Base64Progress {
    CProgressTarget* bar = nullptr;
    int32_t* cancelFlag = nullptr;
    int enable = 0;
} g_progress;

// Output characters gathered before they go to the block buffer; a block
// that cannot be had fails the encode with the memory exception.
class OutputRun {
public:
    explicit OutputRun(CBlockBuffer& out) : m_out(out) {}
    void Put(char c)
    {
        if (m_used == sizeof m_buffer)
            Flush();
        m_buffer[m_used++] = c;
    }
    void Put4(const char* c) { PutRun(c, 4); }
    void PutRun(const char* c, size_t n)
    {
        if (m_used + n > sizeof m_buffer)
            Flush();
        memcpy(m_buffer + m_used, c, n);
        m_used += n;
    }
    void Flush()
    {
        if (m_used && !m_out.AppendBytes(m_buffer, (LONG)m_used))
            AfxThrowMemoryException();
        m_used = 0;
    }

private:
    CBlockBuffer& m_out;
    char m_buffer[8192];
    size_t m_used = 0;
};

// Characters written straight behind the end of a string that was made
// long enough for the whole text; the string is cut to what was written
// when the sink goes, also when a cancel leaves the encode.
class StringRun {
public:
    StringRun(CString& out, size_t room) : m_out(out), m_start((size_t)out.GetLength())
    {
        // The rest of the message follows the text: a little room for it.
        const size_t total = m_start + room + 4096;
        if (total > (size_t)INT_MAX || AllocationShouldFail(total))
            AfxThrowMemoryException();
        try {
            m_at = m_out.GetBufferSetLength((int)total) + m_start;
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
        m_begin = m_at;
    }
    ~StringRun() { m_out.ReleaseBuffer((int)(m_start + (size_t)(m_at - m_begin))); }
    StringRun(const StringRun&) = delete;
    StringRun& operator=(const StringRun&) = delete;
    void Put(char c) { *m_at++ = c; }
    void Put4(const char* c) { PutRun(c, 4); }
    void PutRun(const char* c, size_t n)
    {
        memcpy(m_at, c, n);
        m_at += n;
    }
    void Flush() {}

private:
    CString& m_out;
    size_t m_start;
    char* m_begin = nullptr;
    char* m_at = nullptr;
};

void Report(int consumed, int length)
{
    if (!g_progress.bar)
        return;
    g_progress.bar->SetPos((int)((int64_t)consumed * 100 / length));
    PumpOneMessage(nullptr);
    if (g_progress.cancelFlag && *g_progress.cancelFlag == 1)
        throw new CFinishException();
}

} // namespace

void SetBase64Progress(CProgressTarget* bar, int32_t* cancelFlag, int enable)
{
    g_progress.bar = bar;
    g_progress.cancelFlag = cancelFlag;
    g_progress.enable = enable;
}

void ClearBase64Progress()
{
    g_progress = Base64Progress{};
}

DWORD CBase64Codec::TakeBits(int n, int* size, int* consumed)
{
    while (m_bitCount < n && *consumed < m_inputLength) {
        m_accumulator = (m_accumulator << 8) | m_input[*consumed];
        m_bitCount += 8;
        ++*consumed;
    }
    DWORD value;
    if (m_bitCount < n) {
        *size = m_bitCount;
        value = m_accumulator << (n - m_bitCount);
        m_bitCount = 0;
    } else {
        *size = n;
        m_bitCount -= n;
        value = m_accumulator >> m_bitCount;
    }
    return value & kMask[n];
}

void CBase64Codec::PutBits(DWORD value, int n, BYTE* out, int* count)
{
    m_accumulator = (m_accumulator << n) | (value & kMask[n]);
    m_bitCount += n;
    while (m_bitCount > 7) {
        out[(*count)++] = (BYTE)(m_accumulator >> (m_bitCount - 8));
        m_bitCount -= 8;
    }
}

template <class Run>
int CBase64Codec::EncodeTo(const char* name, const BYTE* data, int length, int lineLength, Run& run)
{
    m_input = data;
    m_inputLength = length;
    m_bitCount = 0;
    m_accumulator = 0;
    int column = 0;
    int consumed = 0;
    int written = 0;
    if (g_progress.bar && g_progress.enable && name) {
        std::string label = LoadStringText(IDS_BASE64_CONVERTING);
        size_t at = label.find("%s");
        if (at != std::string::npos)
            label.replace(at, 2, name);
        g_progress.bar->SetText(label.c_str(), FALSE);
    }
    auto encode = [](const BYTE* in, char* out) {
        const DWORD v = (DWORD)in[0] << 16 | (DWORD)in[1] << 8 | in[2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    };
    // Whole lines of whole groups go at once where no report falls inside.
    const int lineBytes = lineLength > 0 && lineLength % 4 == 0 && lineLength <= kLongestFastLine ? lineLength / 4 * 3 : 0;
    char line[kLongestFastLine + 2];
    // Each group of three input bytes gives four characters; character j of
    // the group at g is reported as having consumed g + min(j + 1, bytes).
    int nextReport = 1;
    for (int g = 0; g < length; g += 3) {
        if (lineBytes && column == 0) {
            while (length - g >= lineBytes && g + lineBytes < nextReport) {
                for (int k = 0; k < lineBytes; k += 3)
                    encode(data + g + k, line + k / 3 * 4);
                line[lineLength] = '\r';
                line[lineLength + 1] = '\n';
                run.PutRun(line, (size_t)lineLength + 2);
                written += lineLength;
                g += lineBytes;
            }
            if (g >= length)
                break;
        }
        const int n = std::min(3, length - g);
        const BYTE in[3] = {data[g], n > 1 ? data[g + 1] : (BYTE)0, n > 2 ? data[g + 2] : (BYTE)0};
        char chars[4];
        encode(in, chars);
        if (n == 3 && g + 3 < nextReport && (lineLength <= 0 || column + 4 < lineLength)) {
            run.Put4(chars);
            written += 4;
            column += 4;
            continue;
        }
        for (int j = 0; j <= n; ++j) {
            consumed = g + std::min(j + 1, n);
            if (consumed >= nextReport) {
                // What was encoded so far stays when the report cancels.
                run.Flush();
                Report(consumed, length);
                nextReport = consumed + kProgressStride;
            }
            run.Put(chars[j]);
            ++written;
            if (lineLength > 0 && ++column >= lineLength) {
                run.Put('\r');
                run.Put('\n');
                column = 0;
            }
        }
    }
    while (written % 4 != 0) {
        run.Put('=');
        ++written;
    }
    run.Put('\r');
    run.Put('\n');
    run.Flush();
    return 1;
}

int CBase64Codec::Encode(const char* name, const BYTE* data, int length, int lineLength, CBlockBuffer& out)
{
    if (!data || length <= 0)
        return 0;
    OutputRun run(out);
    return EncodeTo(name, data, length, lineLength, run);
}

int CBase64Codec::Encode(const char* name, const BYTE* data, int length, int lineLength, CString& out)
{
    if (!data || length <= 0)
        return 0;
    // Four characters for each group begun, a line end for each line and
    // the last one.
    const size_t characters = ((size_t)length + 2) / 3 * 4;
    const size_t lineEnds = lineLength > 0 ? characters / (size_t)lineLength + 1 : 1;
    StringRun run(out, characters + 2 * lineEnds);
    return EncodeTo(name, data, length, lineLength, run);
}

int CBase64Codec::Decode(const char* text, BYTE* out)
{
    if (!text || !out)
        return 0;
    size_t length = strlen(text);
    if (length == 0)
        return 0;
    int table[256];
    for (int& v : table)
        v = -2;
    for (int j = 0; j < 64; ++j) {
        table[(BYTE)kAlphabet[j]] = j;
        table[(BYTE)kAlphabet[j] | 0x80] = j;
    }
    table['='] = table['=' | 0x80] = -1;
    memset(out, 0, length + 1);
    m_accumulator = 0;
    m_bitCount = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        int v = table[(BYTE)text[i] & 0x7F];
        if (v < -1)
            return 0;
        if (v == -1)
            continue;
        PutBits((DWORD)v, 6, out, &count);
    }
    return count;
}
