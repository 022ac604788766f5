#include "platform/odbc/CompoundStreamReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

const uint32_t kEnd = 0xFFFFFFFE;
const uint32_t kMostSector = 0xFFFFFFF9;
const size_t kEntry = 128;

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

class Reader {
public:
    Reader(const uint8_t* file, size_t size) : m_file(file), m_size(size) {}

    bool Open()
    {
        static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (m_size < 512 || memcmp(m_file, kSignature, 8) != 0)
            return false;
        uint16_t shift = Get16(m_file + 30);
        if (shift != 9 && shift != 12)
            return false;
        m_sector = (size_t)1 << shift;
        if (Get16(m_file + 32) != 6)
            return false;
        m_sectors = (m_size - m_sector + m_sector - 1) / m_sector;
        if (m_size <= m_sector)
            return false;
        // The FAT: 109 sector numbers in the header, then the DIFAT chain.
        uint32_t fatSectors = Get32(m_file + 44);
        if (fatSectors == 0 || fatSectors > m_sectors)
            return false;
        std::vector<uint32_t> fatList;
        for (size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(Get32(m_file + 76 + 4 * i));
        uint32_t difat = Get32(m_file + 68);
        size_t guard = 0;
        while (fatList.size() < fatSectors) {
            const uint8_t* p = SectorData(difat);
            if (!p || ++guard > m_sectors)
                return false;
            size_t per = m_sector / 4 - 1;
            for (size_t i = 0; i < per && fatList.size() < fatSectors; ++i)
                fatList.push_back(Get32(p + 4 * i));
            difat = Get32(p + 4 * per);
        }
        m_fat.reserve(fatList.size() * (m_sector / 4));
        for (uint32_t s : fatList) {
            const uint8_t* p = SectorData(s);
            if (!p)
                return false;
            for (size_t i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(Get32(p + 4 * i));
        }
        if (!ReadChain(Get32(m_file + 48), SIZE_MAX, m_directory) || m_directory.size() < kEntry)
            return false;
        m_miniCutoff = Get32(m_file + 56);
        const uint8_t* root = m_directory.data();
        if (root[66] != 5)
            return false;
        uint64_t miniSize = Get32(root + 120);
        if (miniSize > 0 && !ReadChain(Get32(root + 116), (size_t)miniSize, m_mini))
            return false;
        std::vector<uint8_t> miniFat;
        uint32_t miniFatFirst = Get32(m_file + 60);
        if (Get32(m_file + 64) > 0 && miniFatFirst < kMostSector && !ReadChain(miniFatFirst, SIZE_MAX, miniFat))
            return false;
        for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(Get32(miniFat.data() + i));
        return true;
    }

    bool ReadStream(const std::u16string& name, std::vector<uint8_t>& out)
    {
        for (size_t at = kEntry; at + kEntry <= m_directory.size(); at += kEntry) {
            const uint8_t* e = m_directory.data() + at;
            if (e[66] != 2)
                continue;
            uint16_t nameBytes = Get16(e + 64);
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
                continue;
            std::u16string entryName;
            for (size_t i = 0; i + 2 < nameBytes; i += 2)
                entryName.push_back((char16_t)Get16(e + i));
            if (entryName != name)
                continue;
            uint64_t size = Get32(e + 120);
            if (m_sector == 4096)
                size |= (uint64_t)Get32(e + 124) << 32;
            if (size > m_size)
                return false;
            uint32_t first = Get32(e + 116);
            if (size < m_miniCutoff)
                return ReadMiniChain(first, (size_t)size, out);
            return ReadChain(first, (size_t)size, out);
        }
        return false;
    }

private:
    const uint8_t* SectorData(uint32_t s) const
    {
        if (s >= kMostSector || s >= m_sectors)
            return nullptr;
        size_t at = ((size_t)s + 1) * m_sector;
        if (at + m_sector > m_size)
            return nullptr;
        return m_file + at;
    }

    // A chain of sectors: size bytes of it (SIZE_MAX: the whole chain).
    bool ReadChain(uint32_t first, size_t size, std::vector<uint8_t>& out)
    {
        out.clear();
        uint32_t s = first;
        size_t guard = 0;
        while (out.size() < size) {
            if (s == kEnd)
                return size == SIZE_MAX;
            const uint8_t* p = SectorData(s);
            if (!p || s >= m_fat.size() || ++guard > m_sectors)
                return false;
            size_t n = size == SIZE_MAX ? m_sector : std::min(m_sector, size - out.size());
            out.insert(out.end(), p, p + n);
            s = m_fat[s];
        }
        return true;
    }

    bool ReadMiniChain(uint32_t first, size_t size, std::vector<uint8_t>& out)
    {
        out.clear();
        uint32_t s = first;
        size_t guard = 0;
        while (out.size() < size) {
            size_t at = (size_t)s * 64;
            if (s >= m_miniFat.size() || at + 64 > m_mini.size() || ++guard > m_miniFat.size())
                return false;
            size_t n = std::min<size_t>(64, size - out.size());
            out.insert(out.end(), m_mini.begin() + (ptrdiff_t)at, m_mini.begin() + (ptrdiff_t)(at + n));
            s = m_miniFat[s];
        }
        return true;
    }

    const uint8_t* m_file;
    size_t m_size;
    size_t m_sector = 512;
    size_t m_sectors = 0;
    uint32_t m_miniCutoff = 4096;
    std::vector<uint32_t> m_fat;
    std::vector<uint8_t> m_directory;
    std::vector<uint8_t> m_mini;
    std::vector<uint32_t> m_miniFat;
};
}

bool ReadCompoundStream(const uint8_t* file, size_t size, const std::u16string& name, std::vector<uint8_t>& out)
{
    out.clear();
    Reader reader(file, size);
    return reader.Open() && reader.ReadStream(name, out);
}
