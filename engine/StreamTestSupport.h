// Shared pieces of the stream tests: shell output, images made by mkfs.fat
// and mtools, an image opened through the document, the files of a volume
// walked through the engine, and what The Sleuth Kit lists.
#pragma once

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace streamtest {

inline std::string Output(const std::string& command, int* status = nullptr)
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

inline std::string Fsprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
}

inline bool HaveTools(const std::string& names)
{
    std::string command;
    std::istringstream in(names);
    std::string name;
    while (in >> name)
        command += (command.empty() ? "" : " && ") + ("command -v " + name + " >/dev/null");
    return RunTool(command) == 0;
}

// An image file presented as drive X's folder and opened as a disk-image
// source through a document.
class DocumentOnImage {
public:
    DocumentOnImage(const TempDir& dir, const std::string& imageName)
    {
        m_table = std::make_unique<ScopedDriveTable>(dir.File("drives-" + imageName + ".txt"),
                                                     "drive X type=3 folder=\"" + dir.Path() + "\"");
        m_ok = doc.OnNewDocument();
        doc.m_volume = doc.m_engine.GetVolume();
        m_ok = m_ok && doc.m_volume;
        std::string path = "X:\\" + imageName;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
        if (m_ok) {
            // As fsprobe opens it: the image whole, its tables loaded.
            doc.m_volume->ResetSourceState(FALSE);
            m_ok = doc.m_volume->OpenSource(path.c_str(), SOURCE_DISK_IMAGE) && doc.m_volume->LoadAllocationTables();
        }
    }
    bool Ok() const { return m_ok; }

    ScriptedPrompt prompt;
    CCorvessaDoc doc;

private:
    std::unique_ptr<ScopedDriveTable> m_table;
    bool m_ok = false;
};

struct WalkedFile {
    std::string path;
    CFileRecord record;
};

// Every live file below the root, with its '/'-separated path (ASCII names).
inline std::vector<WalkedFile> WalkFiles(CCorvessaDoc& doc)
{
    std::vector<WalkedFile> files;
    CDiskVolume& v = *doc.m_volume;
    bool ntfs = v.m_fsCode == FS_NTFS;
    DWORD root = ntfs ? 5 : v.m_fsCode == FS_FAT32 ? v.m_rootLocation : 0;
    std::vector<std::pair<DWORD, std::string>> pending{{root, ""}};
    for (size_t guard = 0; !pending.empty() && guard < 10000; ++guard) {
        auto [location, prefix] = pending.back();
        pending.pop_back();
        std::vector<CFileRecord> entries;
        if (doc.m_engine.FindFirstEntry(location)) {
            CFileRecord record;
            while (doc.m_engine.FindNextEntry(record))
                entries.push_back(record);
            doc.m_engine.EndEnumeration();
        }
        for (const CFileRecord& entry : entries) {
            const CFileRecord* r = &entry;
            const char* name = r->GetName();
            if (!name || !strcmp(name, ".") || !strcmp(name, "..") || r->m_status != RECORD_STATUS_NORMAL)
                continue;
            if (ntfs && name[0] == '$')
                continue;
            std::string path = prefix + name;
            if (r->IsDirectory()) {
                if (!ntfs && r->m_location == 0)
                    continue;
                pending.push_back({ntfs ? (DWORD)r->m_recordNumber : (DWORD)r->m_location, path + "/"});
            } else {
                files.push_back({path, *r});
            }
        }
    }
    return files;
}

// fls -r -p: path to metadata address of every live regular file.
inline std::map<std::string, std::string> TskFiles(const std::string& image)
{
    std::map<std::string, std::string> out;
    std::istringstream in(Output("fls -r -p -F '" + image + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        // "r/r 4-128-1:\tpath" or "r/r * 7:\tpath" (deleted).
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.compare(0, 3, "r/r") != 0 || line.find('*') < tab)
            continue;
        std::string address = line.substr(4, line.find(':') - 4);
        out[line.substr(tab + 1)] = address;
    }
    return out;
}

// mkfs.fat image of sizeKiB with the given sector size and FAT bits, the
// host files copied in with mtools; true on success.
inline bool MakeFatImage(const std::string& image, int bits, int sectorSize, int sectorsPerCluster, int sizeKiB,
                         const std::string& hostFiles)
{
    std::string s = "set -e; export MTOOLS_SKIP_CHECK=1; rm -f '" + image + "'; mkfs.fat -C -F " + std::to_string(bits) +
                    " -S " + std::to_string(sectorSize) + " -s " + std::to_string(sectorsPerCluster) + " '" + image +
                    "' " + std::to_string(sizeKiB) + " >/dev/null";
    if (!hostFiles.empty())
        s += "; mcopy -s -i '" + image + "' " + hostFiles + " ::/";
    return RunTool(s) == 0;
}

} // namespace streamtest
