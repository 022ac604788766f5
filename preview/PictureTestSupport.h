// What the picture tests share: pictures written by real tools in a
// temporary folder, and a FAT image (mkfs.fat, mcopy) holding a picture at a
// random sector inside random bytes, read through the entry reader from the
// picture's first sector as the carving scan reads it.
#pragma once

#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/TempDir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace picturetest {

inline bool HaveTools(const std::string& tools)
{
    return RunTool("for t in " + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = (char)(random() & 0xFF);
    return out;
}

// One file on a fresh FAT image: random bytes, the picture at a random
// sector, random bytes after it.
class PictureOnFat {
public:
    PictureOnFat(const TempDir& dir, const std::string& picture, unsigned seed) : m_size(picture.size())
    {
        std::mt19937 random(seed);
        const size_t before = 512 * (1 + random() % 64);
        const size_t after = 8192 + random() % 20000;
        WriteAll(dir.File("BLOB.DAT"), RandomBytes(before, seed) + picture + RandomBytes(after, seed + 1));
        // One sector a cluster, so that the picture starts a cluster too.
        const size_t kb = std::max<size_t>((before + picture.size() + after) / 1024 * 11 / 10 + 512, 4096);
        m_ok = RunTool("set -e; cd '" + dir.Path() + "'; export MTOOLS_SKIP_CHECK=1; rm -f fat.img; " +
                       "mkfs.fat -C -F 16 -s 1 fat.img " + std::to_string(kb) + " >/dev/null; " +
                       "mcopy -i fat.img BLOB.DAT ::/") == 0;
        long long first = m_ok ? filetypetest::FatFirstSector(dir.File("fat.img"), "/BLOB.DAT") : -1;
        m_ok = first >= 0;
        if (!m_ok)
            return;
        m_image = std::make_unique<filetypetest::ImageVolume>(dir.Path(), "fat.img");
        m_ok = m_image->Opened();
        m_sector = (ULONGLONG)first + before / 512;
    }
    bool Ok() const { return m_ok; }
    // A reader from the picture's first sector as the carving scan opens it
    // (status 2, size an estimate).
    bool OpenCarved(CEntryReader& reader, ULONGLONG estimate)
    {
        reader.SetVolume(&m_image->Volume());
        return reader.OpenAtCluster(estimate, 0, m_sector);
    }
    // A reader over the picture's sectors as a file of its size.
    bool OpenAsFile(CEntryReader& reader, CFileRecord& record, ULONGLONG size, BOOL clip)
    {
        CDiskVolume& volume = m_image->Volume();
        reader.SetVolume(&volume);
        const DWORD cluster = volume.SectorToCluster(m_sector);
        const ULONGLONG clusterBytes = volume.m_clusterSize;
        if (volume.ClusterToSector(cluster) != m_sector)
            return false;
        m_clusters.clear();
        for (ULONGLONG at = 0; at < m_size + 65536; at += clusterBytes)
            m_clusters.push_back(cluster + (DWORD)(at / clusterBytes));
        record.m_size = size;
        return reader.OpenClusterList(&record, (DWORD)m_clusters.size(), m_clusters.data(), clip);
    }

private:
    std::unique_ptr<filetypetest::ImageVolume> m_image;
    std::vector<DWORD> m_clusters;
    ULONGLONG m_sector = 0;
    size_t m_size;
    bool m_ok = false;
};

} // namespace picturetest
