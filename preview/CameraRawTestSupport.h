// What the camera raw and photo metadata tests share: bytes in memory read
// as a recovered file of exactly their size, a small TIFF writer for the
// layouts no tool writes, and the external peers run on host files.
#pragma once

#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "fuzz/InputVolume.h"
#include "testsupport/TempDir.h"

#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rawtest {

// The bytes as a file from sector 1 of a medium in memory.
class BytesFile {
public:
    explicit BytesFile(const std::string& bytes)
        : m_volume((const uint8_t*)bytes.data(), bytes.size(), 1), m_reader(&m_volume)
    {
        m_volume.m_sectorSize = 512;
        m_volume.m_clusterSize = 512;
        m_volume.m_sectorsPerCluster = 1;
        m_volume.m_totalSectors = m_volume.m_deviceSectors = m_volume.m_clusterCount = bytes.size() / 512 + 2;
        m_volume.m_fsCode = FS_NONE;
        for (DWORD c = 1; c <= bytes.size() / 512 + 1; ++c)
            m_clusters.push_back(c);
        m_record.m_status = RECORD_STATUS_NORMAL;
        m_record.m_size = bytes.size();
        m_open = m_reader.OpenClusterList(&m_record, (DWORD)m_clusters.size(), m_clusters.data(), TRUE);
    }
    CEntryReader* Reader() { return m_open ? &m_reader : nullptr; }

private:
    CInputVolume m_volume;
    CFileRecord m_record;
    std::vector<DWORD> m_clusters;
    CEntryReader m_reader;
    bool m_open = false;
};

inline void Put16(std::string& s, size_t at, unsigned v, bool big)
{
    if (s.size() < at + 2)
        s.resize(at + 2, '\0');
    s[at] = (char)(big ? v >> 8 : v);
    s[at + 1] = (char)(big ? v : v >> 8);
}

inline void Put32(std::string& s, size_t at, unsigned v, bool big)
{
    Put16(s, at, big ? v >> 16 : v & 0xFFFF, big);
    Put16(s, at + 2, big ? v & 0xFFFF : v >> 16, big);
}

// A TIFF written entry by entry: directories at chosen offsets.
class TiffWriter {
public:
    struct Entry {
        unsigned tag, type, count, value;
    };
    explicit TiffWriter(bool big) : m_big(big)
    {
        m_bytes = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
        Put32(m_bytes, 4, 8, big);
    }
    // A directory at offset with its next-directory offset.
    void Ifd(size_t offset, const std::vector<Entry>& entries, unsigned next = 0)
    {
        Put16(m_bytes, offset, (unsigned)entries.size(), m_big);
        size_t at = offset + 2;
        for (const Entry& e : entries) {
            Put16(m_bytes, at, e.tag, m_big);
            Put16(m_bytes, at + 2, e.type, m_big);
            Put32(m_bytes, at + 4, e.count, m_big);
            // A SHORT that fits sits in the first half of the field.
            if (e.type == 3 && e.count == 1) {
                Put16(m_bytes, at + 8, e.value, m_big);
                Put16(m_bytes, at + 10, 0, m_big);
            } else {
                Put32(m_bytes, at + 8, e.value, m_big);
            }
            at += 12;
        }
        Put32(m_bytes, at, next, m_big);
    }
    void Text(size_t offset, const std::string& text) { Bytes(offset, text + std::string(1, '\0')); }
    void Bytes(size_t offset, const std::string& bytes)
    {
        if (m_bytes.size() < offset + bytes.size())
            m_bytes.resize(offset + bytes.size(), '\0');
        memcpy(&m_bytes[offset], bytes.data(), bytes.size());
    }
    void Word(size_t offset, unsigned v) { Put16(m_bytes, offset, v, m_big); }
    void Long(size_t offset, unsigned v) { Put32(m_bytes, offset, v, m_big); }
    void Size(size_t n) { m_bytes.resize(n, '\0'); }
    std::string& Data() { return m_bytes; }

private:
    bool m_big;
    std::string m_bytes;
};

// A gradient in each colour (red across, blue down, green both ways), and
// its samples through a Bayer pattern: what interpolation should restore.
const DWORD kGradientPattern = 0x94949494;

inline int GradientValue(int r, int c, int k)
{
    return k == 0 ? 1000 + 20 * c : k == 1 ? 2000 + 10 * r + 10 * c : 3000 + 15 * r;
}

inline std::unique_ptr<WORD[]> BayerGradient(int width, int height)
{
    std::unique_ptr<WORD[]> image(new WORD[(size_t)width * height * 4]());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int k = (int)(kGradientPattern >> ((((r << 1) & 14) + (c & 1)) << 1) & 3);
            image[((size_t)r * width + c) * 4 + k] = (WORD)GradientValue(r, c, k);
        }
    return image;
}

inline bool HaveTools(const std::string& tools)
{
    return RunTool("for t in " + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

inline std::string Output(const std::string& command)
{
    return filetypetest::Capture(command);
}

// The value of "key<TAB>value" in previewprobe's output.
inline std::string Field(const std::string& output, const std::string& key)
{
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(at, end - at);
        if (line.compare(0, key.size() + 1, key + "\t") == 0)
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return std::string();
}

inline std::string ProbePath()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/previewprobe/previewprobe";
}

// Sensor values by position.
typedef std::function<unsigned(int row, int col)> Scene;

// Minolta MRW: header blocks (sensor size, the TIFF with make and model)
// and big-endian 16-bit rows.
inline std::string MrwFile(int width, int height, const Scene& scene)
{
    TiffWriter t(true);
    t.Ifd(8, {{271, 2, 18, 100}, {272, 2, 9, 140}});
    t.Text(100, "Minolta Co., Ltd.");
    t.Text(140, "DiMAGE 7");
    t.Size(256);
    std::string prd = "27820001";
    Put16(prd, 8, (unsigned)height, true);
    Put16(prd, 10, (unsigned)width, true);
    Put16(prd, 12, (unsigned)height, true);
    Put16(prd, 14, (unsigned)width, true);
    prd += std::string("\x0c\x0c\x52\x00\x00\x00\x00\x01", 8);
    std::string blocks = std::string("\0PRD", 4);
    Put32(blocks, 4, (unsigned)prd.size(), true);
    blocks += prd;
    const size_t ttw = blocks.size();
    blocks += std::string("\0TTW", 4);
    Put32(blocks, ttw + 4, (unsigned)t.Data().size(), true);
    blocks += t.Data();
    std::string s = std::string("\0MRM", 4);
    Put32(s, 4, (unsigned)blocks.size(), true);
    s += blocks;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            Put16(s, s.size(), scene(row, col), true);
    return s;
}

// A little CIFF file: make and model, the sensor record, the decoder table
// and a thumbnail, in a heap from 26 to the end.
inline std::string CiffFile(const std::string& make, const std::string& model, unsigned rawWidth, unsigned rawHeight,
    const std::string& thumb = std::string())
{
    std::string s("II", 2);
    Put32(s, 2, 26, false);
    s += "HEAPCCDR";
    s.resize(26, '\0');
    std::string heap = make + std::string(1, '\0') + model + std::string(1, '\0');
    heap.resize(64, '\0');
    const size_t sensor = heap.size();
    heap.resize(sensor + 16, '\0');
    Put16(heap, sensor + 2, rawWidth, false);
    Put16(heap, sensor + 4, rawHeight, false);
    const size_t table = heap.size();
    heap.resize(table + 4, '\0');
    const size_t picture = heap.size();
    heap += thumb;
    struct Record {
        unsigned type, length, offset;
    };
    std::vector<Record> records{{0x080A, 64, 0}, {0x1031, 16, (unsigned)sensor}, {0x1835, 4, (unsigned)table}};
    if (!thumb.empty())
        records.push_back({0x2007, (unsigned)thumb.size(), (unsigned)picture});
    const size_t at = heap.size();
    Put16(heap, at, (unsigned)records.size(), false);
    for (size_t i = 0; i < records.size(); ++i) {
        Put16(heap, at + 2 + i * 10, records[i].type, false);
        Put32(heap, at + 4 + i * 10, records[i].length, false);
        Put32(heap, at + 8 + i * 10, records[i].offset, false);
    }
    Put32(heap, heap.size(), (unsigned)at, false);
    return s + heap;
}

} // namespace rawtest
