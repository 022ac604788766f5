// Shared pieces of the file-type tests: a document over a volume in memory
// with the registry and the user-defined formats registered, and an image
// file made by a real tool opened as a disk image.
#pragma once

#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/CorvessaDoc.h"
#include "engine/NtfsInode.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace filetypetest {

// A document whose volume is sectors in memory (zeros, one sector per
// cluster, no file system unless a test sets one).
struct MemoryMedium {
    explicit MemoryMedium(ULONGLONG sectors) : volume(&engine, sectors)
    {
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        volume.m_fsCode = FS_NONE;
        volume.m_sectorsPerCluster = 1;
        volume.m_clusterSize = 512;
        doc.m_volume = &volume;
        doc.SetCustomFormats(&formats);
        doc.SetFileTypeRegistry(&registry);
    }
    ~MemoryMedium()
    {
        doc.SetFileTypeRegistry(nullptr);
        doc.SetCustomFormats(nullptr);
        doc.m_volume = nullptr;
    }
    void Put(ULONGLONG offset, const void* bytes, size_t n) { memcpy(&volume.m_data[(size_t)offset], bytes, n); }
    void Put(ULONGLONG offset, const std::string& bytes) { Put(offset, bytes.data(), bytes.size()); }
    const BYTE* Sector(ULONGLONG s) { return volume.SectorData(s); }

    TestEngine engine;
    CMemoryVolume volume;
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
};

// An image file in a temporary folder, opened read-only as a disk image
// through drive X:.
class ImageVolume {
public:
    ImageVolume(const std::string& folder, const std::string& name)
        : m_drives(folder + "/drives.txt", "drive X type=3 folder=" + folder)
    {
        RegisterNtfsInodes();
        m_volume = std::make_unique<CDiskVolumeNT>(&m_engine);
        m_volume->ResetSourceState(FALSE);
        m_opened = m_volume->OpenSource(("X:\\" + name).c_str(), SOURCE_DISK_IMAGE) &&
                   m_volume->LoadAllocationTables();
    }
    bool Opened() const { return m_opened; }
    CDiskVolume& Volume() { return *m_volume; }

private:
    ScopedDriveTable m_drives;
    TestEngine m_engine;
    std::unique_ptr<CDiskVolumeNT> m_volume;
    bool m_opened = false;
};

// stdout of a shell command.
inline std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

// What The Sleuth Kit's istat says of a file on an image; empty when the
// file is not found.
inline std::string IstatOf(const std::string& image, const std::string& path)
{
    std::string inode = Capture("ifind -n '" + path + "' '" + image + "' 2>/dev/null");
    while (!inode.empty() && (inode.back() == '\n' || inode.back() == ' '))
        inode.pop_back();
    if (inode.empty() || inode.find_first_not_of("0123456789-") != std::string::npos)
        return "";
    return Capture("istat '" + image + "' " + inode + " 2>/dev/null");
}

// FAT: the first sector istat lists; -1 when there is none.
inline long long FatFirstSector(const std::string& image, const std::string& path)
{
    std::string stat = IstatOf(image, path);
    size_t at = stat.find("Sectors:\n");
    return at == std::string::npos ? -1 : std::atoll(stat.c_str() + at + 9);
}

// NTFS: the first cluster of the unnamed data attribute; -1 when there is none.
inline long long NtfsFirstCluster(const std::string& image, const std::string& path)
{
    std::string stat = IstatOf(image, path);
    size_t at = stat.find("$DATA (128-");
    at = at == std::string::npos ? at : stat.find('\n', at);
    return at == std::string::npos ? -1 : std::atoll(stat.c_str() + at + 1);
}

// The Office documents written by LibreOffice once for the build tree
// (testsupport/scripts/make_office_fixtures.sh); empty when they cannot be made.
inline std::string OfficeDocumentsDir()
{
    static std::string dir;
    if (dir.empty()) {
        std::string out = std::string(CORVESSA_BINARY_DIR) + "/test-fixtures/office";
        if (RunTool("sh '" + std::string(CORVESSA_SOURCE_DIR) + "/testsupport/scripts/make_office_fixtures.sh' '" +
                    out + "'") == 0)
            dir = out;
    }
    return dir;
}

} // namespace filetypetest
