// Bytes in memory as a recovered file, and a small compound-file writer for
// the Word reader's tests and fuzz target.
#pragma once

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"
#include "fuzz/InputVolume.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wordtest {

// Gives tests a recovered file whose content is a byte vector, and builds compound files to put in
// it. MemoryFile describes the bytes as a volume of 512-byte sectors, ties volume, document and
// record together, and only then opens the file; File returns null when opening failed.
// BuildCompound first numbers all sectors and fills the allocation table in memory, then writes
// header, streams, table and directory through Put16 and Put32.
class MemoryFile {
public:
    explicit MemoryFile(const std::vector<BYTE>& bytes)
        : m_volume(bytes.data(), bytes.size())
    {
        m_volume.m_sectorSize = 512;
        m_volume.m_clusterSize = 512;
        m_volume.m_sectorsPerCluster = 1;
        // Rounded up to whole sectors: 513 bytes count as 2.
        m_volume.m_totalSectors = m_volume.m_deviceSectors = m_volume.m_clusterCount = (bytes.size() + 511) / 512;
        m_volume.m_fsCode = FS_NONE;
        m_doc.m_volume = &m_volume;
        m_record.m_status = RECORD_STATUS_FOUND;
        m_record.m_size = bytes.size();
        m_file = std::make_unique<CRecoveredFile>(&m_doc, &m_record);
        m_open = m_file->Open();
    }
    // The file was given pointers to the document and the record, so it goes first, while both
    // still exist.
    ~MemoryFile() { m_file.reset(); }
    CRecoveredFile* File() { return m_open ? m_file.get() : nullptr; }

private:
    CInputVolume m_volume;
    CCorvessaDoc m_doc;
    CFileRecord m_record;
    std::unique_ptr<CRecoveredFile> m_file;
    bool m_open = false;
};

// Writes the low byte first and drops bits above 16. The buffer grows with zeros when the position
// lies past its end, so callers need not size it.
inline void Put16(std::vector<BYTE>& b, size_t at, unsigned v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = (BYTE)v;
    b[at + 1] = (BYTE)(v >> 8);
}
inline void Put32(std::vector<BYTE>& b, size_t at, unsigned v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A compound file (512-byte sectors) whose root holds the given streams, all
// in regular sectors (streams below 4,096 bytes are not written through the
// small-block stream, so keep them at least that large). extraSectors adds
// zero sectors after the last one, beyond what the FAT describes when
// describeExtra is false.
inline std::vector<BYTE> BuildCompound(const std::vector<std::pair<std::string, std::vector<BYTE>>>& streams,
                                       size_t extraSectors = 0, bool describeExtra = true)
{
    // Sectors are numbered in file order: the streams, one directory sector, then the allocation
    // table. An empty stream gets an empty chain.
    std::vector<std::vector<DWORD>> chains;
    DWORD next = 0;
    for (const auto& s : streams) {
        std::vector<DWORD> c;
        for (size_t k = 0; k < (s.second.size() + 511) / 512; ++k)
            c.push_back(next++);
        chains.push_back(c);
    }
    DWORD directory = next++;
    size_t dataSectors = next + (describeExtra ? extraSectors : 0);
    size_t fatSectors = 1;
    // The table needs entries for its own sectors too: 127 other sectors fit with one table
    // sector, 128 need two.
    while (fatSectors * 128 < dataSectors + fatSectors)
        ++fatSectors;
    std::vector<DWORD> fat(fatSectors * 128, 0xFFFFFFFFu);
    // Each entry names the next sector of its stream and the last holds the end mark: three
    // sectors from 0 give 1, 2, 0xFFFFFFFE. Entries not set keep 0xFFFFFFFF, free.
    for (const auto& c : chains)
        for (size_t k = 0; k < c.size(); ++k)
            fat[c[k]] = k + 1 < c.size() ? c[k + 1] : 0xFFFFFFFEu;
    fat[directory] = 0xFFFFFFFEu;
    std::vector<DWORD> fatAt;
    for (size_t k = 0; k < fatSectors; ++k) {
        fatAt.push_back(next);
        fat[next++] = 0xFFFFFFFDu;
    }
    // The header takes the first 512 bytes, so sector n starts at (n + 1) * 512 throughout.
    std::vector<BYTE> file(((size_t)next + 1) * 512, 0);
    static const BYTE magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(file.data(), magic, 8);
    Put16(file, 0x18, 0x3E);
    Put16(file, 0x1A, 3);
    Put16(file, 0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512 bytes, and 6 below for small blocks of
    // 64.
    Put16(file, 0x1E, 9);
    Put16(file, 0x20, 6);
    Put32(file, 0x2C, (unsigned)fatSectors);
    Put32(file, 0x30, directory);
    Put32(file, 0x38, 4096);
    Put32(file, 0x3C, 0xFFFFFFFEu);
    Put32(file, 0x44, 0xFFFFFFFEu);
    // The header has room for 109 table sector numbers; unused places are marked free.
    for (size_t k = 0; k < 109; ++k)
        Put32(file, 0x4C + 4 * k, k < fatSectors ? fatAt[k] : 0xFFFFFFFFu);
    for (size_t i = 0; i < streams.size(); ++i)
        for (size_t k = 0; k < chains[i].size(); ++k) {
            // The last sector may be partly filled; its rest stays zero.
            size_t n = std::min<size_t>(512, streams[i].second.size() - k * 512);
            memcpy(&file[(chains[i][k] + 1) * 512], streams[i].second.data() + k * 512, n);
        }
    // Entry 130, for example, goes to the second table sector at byte 8.
    for (size_t k = 0; k < fat.size(); ++k)
        Put32(file, (fatAt[k / 128] + 1) * 512 + (k % 128) * 4, fat[k]);
    // Directory: root, then the streams as a chain of right siblings.
    auto entry = [&](size_t index, const std::string& name, int type, DWORD left, DWORD right, DWORD child,
                     DWORD start, DWORD size) {
        size_t at = (directory + 1) * 512 + index * 128;
        for (size_t k = 0; k < name.size(); ++k)
            Put16(file, at + 2 * k, (BYTE)name[k]);
        // The length is in bytes and counts the closing zero: "Root Entry" gives 22.
        Put16(file, at + 0x40, (unsigned)(name.size() + 1) * 2);
        file[at + 0x42] = (BYTE)type;
        file[at + 0x43] = 1;
        Put32(file, at + 0x44, left);
        Put32(file, at + 0x48, right);
        Put32(file, at + 0x4C, child);
        Put32(file, at + 0x74, start);
        Put32(file, at + 0x78, size);
    };
    const DWORD none = 0xFFFFFFFFu;
    entry(0, "Root Entry", 5, none, none, streams.empty() ? none : 1, 0xFFFFFFFEu, 0);
    // Stops at three because the single directory sector holds four entries of 128 bytes and the
    // root takes the first.
    for (size_t i = 0; i < streams.size() && i < 3; ++i)
        entry(i + 1, streams[i].first, 2, none, i + 1 < streams.size() ? (DWORD)(i + 2) : none, none,
              chains[i].empty() ? 0xFFFFFFFEu : chains[i][0], (DWORD)streams[i].second.size());
    file.resize(file.size() + extraSectors * 512, 0);
    return file;
}

}
