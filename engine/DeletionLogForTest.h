// Test helper: writes logs in the layout of the outside deletion-logging
// service (no log of the service itself can be had): 4,096-byte blocks
// filled with 0xFD, records {L, N, UTF-16 path with the "\??\" prefix, T1,
// T2, size, 4 unused bytes, first cluster}, never across a block end,
// block-end markers, wrapped and not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LogEntryForTest {
    std::string path; // "E:\a\f.txt" (ASCII)
    uint64_t t1 = 0, t2 = 0, size = 0, cluster = 0;
    size_t length = 0; // record length when larger than the record needs
};

// FILETIME of a UTC date and time.
inline uint64_t FileTimeOfUtc(int year, int month, int day, int hour, int minute)
{
    // days from 1970-01-01 (civil calendar)
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = (long long)era * 146097 + (long long)doe - 719468;
    long long seconds = days * 86400 + hour * 3600 + minute * 60;
    return (uint64_t)(seconds + 11644473600LL) * 10000000ULL;
}

class LogBuilderForTest {
public:
    explicit LogBuilderForTest(size_t blocks) : m_data(blocks * 4096, (char)0xFD) { m_pos = 16; }

    static std::string RecordBytes(const LogEntryForTest& e)
    {
        std::string path = "\\??\\" + e.path;
        size_t n = path.size();
        size_t length = 40 + 2 * n > e.length ? 40 + 2 * n : e.length;
        std::string r(length, '\0');
        Put(r, 0, length, 2);
        Put(r, 2, n, 2);
        for (size_t i = 0; i < n; ++i)
            Put(r, 4 + 2 * i, (unsigned char)path[i], 2);
        Put(r, 4 + 2 * n, e.t1, 8);
        Put(r, 12 + 2 * n, e.t2, 8);
        Put(r, 20 + 2 * n, e.size, 8);
        Put(r, 32 + 2 * n, e.cluster, 8);
        return r;
    }

    // Places a record at the write position (next block when it does not fit).
    size_t Add(const LogEntryForTest& e) { return AddBytes(RecordBytes(e)); }
    size_t AddBytes(const std::string& r)
    {
        if (m_pos % 4096 + r.size() > 4096)
            m_pos = (m_pos / 4096 + 1) * 4096;
        size_t at = m_pos;
        m_data.replace(at, r.size(), r);
        m_pos += r.size();
        return at;
    }
    // A block-end marker at the write position: 0x00 then the block number + 1
    // as 64 bits (read as L = 0xFD00 when that number's low byte is 0xFD).
    void AddMarker()
    {
        std::string m(9, '\0');
        Put(m, 1, m_pos / 4096 + 1, 8);
        m_data.replace(m_pos, m.size(), m);
        m_pos = (m_pos / 4096 + 1) * 4096;
    }
    void MoveTo(size_t pos) { m_pos = pos; }
    size_t Position() const { return m_pos; }
    // Header W and O; O past the last block means the log has not wrapped.
    std::string Finish(uint64_t writePos, uint64_t oldest)
    {
        Put(m_data, 0, writePos, 8);
        Put(m_data, 8, oldest, 8);
        return m_data;
    }
    std::string& Data() { return m_data; }

    static void Put(std::string& s, size_t at, uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            s[at + i] = (char)(v >> (8 * i));
    }

private:
    std::string m_data;
    size_t m_pos;
};
