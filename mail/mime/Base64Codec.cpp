#include "mail/mime/Base64Codec.h"

#include "core/CancelPump.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstring>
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
    void Put4(const char* c)
    {
        if (m_used + 4 > sizeof m_buffer)
            Flush();
        memcpy(m_buffer + m_used, c, 4);
        m_used += 4;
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

int CBase64Codec::Encode(const char* name, const BYTE* data, int length, int lineLength, CBlockBuffer& out)
{
    if (!data || length <= 0)
        return 0;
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
    OutputRun run(out);
    // Each group of three input bytes gives four characters; character j of
    // the group at g is reported as having consumed g + min(j + 1, bytes).
    int nextReport = 1;
    for (int g = 0; g < length; g += 3) {
        const int n = std::min(3, length - g);
        const DWORD v = (DWORD)data[g] << 16 | (n > 1 ? (DWORD)data[g + 1] << 8 : 0) | (n > 2 ? data[g + 2] : 0);
        const char chars[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                               kAlphabet[v & 63]};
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
