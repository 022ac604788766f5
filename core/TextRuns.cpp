#include "core/TextRuns.h"

#include "core/ByteStream.h"
#include "core/CheckedFile.h"
#include "core/CodePageText.h"
#include "core/KoreanText.h"

#include <algorithm>
#include <climits>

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
        if (!m_file || m_used == 0 || (!all && m_used <= kFilePiece))
            return true;
        const bool ok = m_file->Write(m_text, (UINT)m_used);
        m_used = 0;
        return ok;
    }

    int Count() const { return m_count > INT_MAX ? INT_MAX : (int)m_count; }

private:
    void Put(BYTE b)
    {
        if (m_buffer && m_count < INT_MAX)
            m_buffer[m_count] = (char)b;
        else if (m_file)
            m_text[m_used++] = (char)b;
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
    // One unit produces at most the held-back characters, its own two bytes
    // and a line end, so a piece never outgrows this.
    char m_text[kFilePiece + 2 * kMaxHeld + 8];
    size_t m_used = 0;
};

// The source's bytes, taken from its buffer where they are there (up to the
// stream's read limit) and through ReadByte, which refills and raises end
// of data, where they are not.
class BufferedBytes {
public:
    explicit BufferedBytes(ByteStream& source) : m_source(source) {}
    ~BufferedBytes() { Sync(); }

    BYTE Next()
    {
        if (m_at < m_count)
            return m_window[m_at++];
        Sync();
        const ULONGLONG limit = m_source.GetReadLimit();
        const ULONGLONG position = m_source.Tell();
        const ULONGLONG room = limit > position ? limit - position : 0;
        m_count = (size_t)std::min<ULONGLONG>(m_source.GetUnreadInBuffer(), room);
        m_window = m_source.GetReadPointer();
        if (m_count == 0 || !m_window) {
            m_count = 0;
            return m_source.ReadByte();
        }
        return m_window[m_at++];
    }

private:
    // Moves the stream's read index over the bytes taken from the window.
    void Sync()
    {
        if (m_at) {
            // Never the whole buffer: Skip would refill for nothing.
            if (m_at < m_source.GetUnreadInBuffer())
                m_source.Skip((LONGLONG)m_at);
            else
                m_source.Read(nullptr, m_at);
        }
        m_at = m_count = 0;
    }

    ByteStream& m_source;
    const BYTE* m_window = nullptr;
    size_t m_count = 0;
    size_t m_at = 0;
};

// Space to tilde, or TAB (the printable ASCII of the code-page helpers).
inline bool Printable(BYTE c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t';
}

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
    const CCodePagePairs pairs((UINT)options.codePage);
    const bool korean = options.codePage == 949;
    {
        BufferedBytes bytes(*source);
        try {
            BYTE b1 = bytes.Next();
            for (;;) {
                if (!out.Flush(false))
                    return -1;
                const BYTE b2 = bytes.Next();
                if ((b1 | b2) == 0) {
                    // The zero unit: no character.
                    out.Break();
                    b1 = bytes.Next();
                    continue;
                }
                BYTE c1 = 0, c2 = 0;
                bool fallBack = !pairs.Pair((WCHAR)(b2 << 8 | b1), &c1, &c2);
                if (!fallBack) {
                    if (c1 == 0 || (c1 >= 0x80 && (c2 == 0 || c2 == 0xFF)) ||
                        (korean ? c1 < 0x80 && !Printable(c1) : c1 < 32 && c1 != '\t')) {
                        out.Break();
                        b1 = bytes.Next();
                        continue;
                    }
                    if (korean && c1 >= 0x80 && !InEnabledKoreanClass(options, (WORD)(c1 << 8 | c2)))
                        fallBack = true;
                }
                if (!fallBack) {
                    out.Accept(c1, c2);
                    b1 = bytes.Next();
                    continue;
                }
                // The pair is no character: its first byte may still be one,
                // and its second starts the next pair.
                if (Printable(b1))
                    out.Accept(b1, 0);
                else
                    out.Break();
                b1 = b2;
            }
        } catch (int) {
            // The end of the source; an odd last byte is dropped.
        }
    }
    if (!out.Flush(true))
        return -1;
    return out.Count();
}
