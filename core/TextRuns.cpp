#include "core/TextRuns.h"

#include "core/ByteStream.h"
#include "core/CheckedFile.h"
#include "core/CodePageText.h"
#include "core/KoreanText.h"

#include <climits>
#include <string>

namespace {

// File mode writes its text in pieces a little over this size.
const size_t kFilePiece = 1024;
// Characters a short run can hold back (minRun is below 10).
const int kMaxHeld = 9;

class RunWriter {
public:
    RunWriter(char* buffer, CCheckedFile* file, int countOnly, int minRun)
        : m_buffer(countOnly ? nullptr : buffer), m_file(countOnly || buffer ? nullptr : file),
          m_minRun(minRun < 0 ? 0 : (minRun > kMaxHeld ? kMaxHeld : minRun))
    {
    }

    void Accept(BYTE c1, BYTE c2)
    {
        if (m_pending < m_minRun) {
            m_held[m_pending][0] = c1;
            m_held[m_pending][1] = c2;
            ++m_pending;
            return;
        }
        if (m_atRunStart)
            for (int i = 0; i < m_pending; ++i) {
                Put(m_held[i][0]);
                if (m_held[i][1])
                    Put(m_held[i][1]);
            }
        Put(c1);
        m_lastWasBreak = false;
        m_atRunStart = false;
        if (c2)
            Put(c2);
    }

    void Break()
    {
        m_pending = 0;
        if (!m_lastWasBreak) {
            Put('\r');
            Put('\n');
            m_lastWasBreak = true;
            m_atRunStart = true;
        }
    }

    // File mode: writes the collected text once it is over the piece size
    // (or whenever asked); false when the write failed.
    bool Flush(bool all)
    {
        if (!m_file || m_text.empty() || (!all && m_text.size() <= kFilePiece))
            return true;
        const bool ok = m_file->Write(m_text.data(), (UINT)m_text.size());
        m_text.clear();
        return ok;
    }

    int Count() const { return m_count > INT_MAX ? INT_MAX : (int)m_count; }

private:
    void Put(BYTE b)
    {
        if (m_buffer && m_count < INT_MAX)
            m_buffer[m_count] = (char)b;
        else if (m_file)
            m_text.push_back((char)b);
        ++m_count;
    }

    char* m_buffer;
    CCheckedFile* m_file;
    int m_minRun;
    long long m_count = 0;
    bool m_lastWasBreak = false;
    bool m_atRunStart = true;
    int m_pending = 0;
    BYTE m_held[kMaxHeld][2] = {};
    std::string m_text;
};

bool InEnabledKoreanClass(const TextRunOptions& options, WORD code)
{
    return (options.acceptHangul && IsKsHangulCode(code)) || (options.acceptHanja && IsKsHanjaCode(code)) ||
           (options.acceptJamo && IsKsJamoCode(code));
}

} // namespace

int ExtractTextRuns(ByteStream* source, char* buffer, CCheckedFile* file, int countOnly, int minRun,
                    const TextRunOptions& options)
{
    if (!source)
        return 0;
    RunWriter out(buffer, file, countOnly, minRun);
    const UINT codePage = (UINT)options.codePage;
    const bool korean = codePage == 949;
    try {
        for (;;) {
            if (!out.Flush(false))
                return -1;
            const BYTE b1 = source->ReadByte();
            const BYTE b2 = source->ReadByte();
            const WCHAR unit = (WCHAR)(b2 << 8 | b1);
            BYTE c1 = 0, c2 = 0;
            bool fallBack = !WideCharToCodePagePair(codePage, unit, &c1, &c2);
            if (!fallBack) {
                if (c1 == 0 || (c1 >= 0x80 && (c2 == 0 || c2 == 0xFF))) {
                    out.Break();
                    continue;
                }
                if (korean) {
                    if (c1 < 0x80 && !IsPrintableAscii(c1)) {
                        out.Break();
                        continue;
                    }
                    if (c1 >= 0x80 && !InEnabledKoreanClass(options, (WORD)(c1 << 8 | c2)))
                        fallBack = true;
                } else if (c1 < 32 && c1 != '\t') {
                    out.Break();
                    continue;
                }
            }
            if (!fallBack) {
                out.Accept(c1, c2);
                continue;
            }
            // The pair is no character: its first byte may still be one.
            source->UngetByte(b2);
            if (IsPrintableAscii(b1))
                out.Accept(b1, 0);
            else
                out.Break();
        }
    } catch (int) {
        // The end of the source; an odd last byte is dropped.
    }
    if (!out.Flush(true))
        return -1;
    return out.Count();
}
